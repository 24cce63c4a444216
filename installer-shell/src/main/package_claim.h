// This shell's claim on its package (one shell per package). The window
// thread hands it the way to bring the window forward; a restart with
// administrator rights (a task thread) lets go of it so that the successor
// can claim the package, and claims it again when no successor comes.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/single_instance.h"

namespace installer {

using ClaimInstance =
    std::function<std::expected<std::unique_ptr<platform::InstanceClaim>, std::string>(std::string_view key)>;

class PackageClaim {
 public:
  // `claim` is the claim already held on `key`; `claim_again` takes it anew
  // after a hand-over that found no successor.
  PackageClaim(std::string key, std::unique_ptr<platform::InstanceClaim> claim,
               ClaimInstance claim_again = platform::claim_instance);

  void on_activate(std::function<void()> bring_forward);

  // Runs `start_successor` with the claim let go; a successor that did not
  // start leaves the package to this shell again, with the same way to
  // bring its window forward.
  std::expected<void, std::string> hand_over(const std::function<std::expected<void, std::string>()>& start_successor);

 private:
  std::mutex mutex_;
  std::string key_;
  std::unique_ptr<platform::InstanceClaim> claim_;
  ClaimInstance claim_again_;
  std::function<void()> bring_forward_;
};

}  // namespace installer
