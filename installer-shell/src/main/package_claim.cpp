#include "main/package_claim.h"

#include <utility>

namespace installer {

PackageClaim::PackageClaim(std::string key, std::unique_ptr<platform::InstanceClaim> claim, ClaimInstance claim_again)
    : key_(std::move(key)), claim_(std::move(claim)), claim_again_(std::move(claim_again)) {}

void PackageClaim::on_activate(std::function<void()> bring_forward) {
  const std::scoped_lock lock(mutex_);
  bring_forward_ = std::move(bring_forward);
  if (claim_) claim_->on_activate(bring_forward_);
}

std::expected<void, std::string> PackageClaim::hand_over(
    const std::function<std::expected<void, std::string>()>& start_successor) {
  const std::scoped_lock lock(mutex_);
  claim_.reset();
  auto started = start_successor();
  if (!started) {
    // Another start may have taken the package meanwhile; then this shell
    // runs on without a claim, as one that could not claim at start does.
    auto claimed = claim_again_(key_);
    if (claimed && *claimed) {
      claim_ = std::move(*claimed);
      if (bring_forward_) claim_->on_activate(bring_forward_);
    }
  }
  return started;
}

}  // namespace installer
