#include "main/package_claim.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace installer {
namespace {

// Claims as the system keeps them: one holder per key; a later start for a
// held key asks the holder's window forward and gets no claim.
struct Claims {
  std::map<std::string, std::function<void()>> held;

  class Claim : public platform::InstanceClaim {
   public:
    Claim(Claims& claims, std::string key) : claims_(claims), key_(std::move(key)) {}
    ~Claim() override { claims_.held.erase(key_); }
    void on_activate(std::function<void()> bring_forward) override { claims_.held[key_] = std::move(bring_forward); }

   private:
    Claims& claims_;
    std::string key_;
  };

  std::expected<std::unique_ptr<platform::InstanceClaim>, std::string> claim(std::string_view key) {
    const std::string name(key);
    if (const auto holder = held.find(name); holder != held.end()) {
      if (holder->second) holder->second();
      return nullptr;
    }
    held[name] = nullptr;
    return std::make_unique<Claim>(*this, name);
  }
  ClaimInstance function() {
    return [this](std::string_view key) { return claim(key); };
  }
};

constexpr std::string_view kKey = "/games/translation";

TEST(PackageClaim, TheSuccessorFindsThePackageFreeAndKeepsIt) {
  Claims claims;
  PackageClaim claim(std::string(kKey), *claims.claim(kKey), claims.function());
  claim.on_activate([] {});

  bool successor_claimed = false;
  const auto started = claim.hand_over([&]() -> std::expected<void, std::string> {
    auto successor = claims.claim(kKey);
    successor_claimed = successor && *successor;
    return {};
  });
  EXPECT_TRUE(started);
  EXPECT_TRUE(successor_claimed);
  // The old shell, about to end, holds nothing: the next start is a first start.
  EXPECT_FALSE(claims.held.contains(std::string(kKey)));
}

TEST(PackageClaim, ARefusedPromptLeavesThePackageToThisShellWithItsWindow) {
  Claims claims;
  PackageClaim claim(std::string(kKey), *claims.claim(kKey), claims.function());
  int brought_forward = 0;
  claim.on_activate([&] { ++brought_forward; });

  bool free_while_asking = false;
  const auto started = claim.hand_over([&]() -> std::expected<void, std::string> {
    free_while_asking = !claims.held.contains(std::string(kKey));
    return std::unexpected("refused");
  });
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "refused");
  EXPECT_TRUE(free_while_asking);
  // Held again, and a later start brings this shell's window forward.
  auto later = claims.claim(kKey);
  ASSERT_TRUE(later);
  EXPECT_EQ(*later, nullptr);
  EXPECT_EQ(brought_forward, 1);
}

TEST(PackageClaim, APackageTakenMeanwhileLeavesThisShellRunningUnclaimed) {
  Claims claims;
  PackageClaim claim(std::string(kKey), *claims.claim(kKey), claims.function());
  std::unique_ptr<platform::InstanceClaim> other;
  const auto started = claim.hand_over([&]() -> std::expected<void, std::string> {
    other = std::move(*claims.claim(kKey));  // a double-click while the prompt showed
    return std::unexpected("refused");
  });
  EXPECT_FALSE(started);
  ASSERT_NE(other, nullptr);
  other.reset();
  // The other start ended; this shell did not take the key behind its back.
  EXPECT_FALSE(claims.held.contains(std::string(kKey)));
}

}  // namespace
}  // namespace installer
