// The claim in the session's namespace: held once per key, free again
// when its holder lets go, and a later claim bringing the holder's
// minimised shell window back to the front.
#include <gtest/gtest.h>

#include "platform/single_instance.h"
#include "platform/win32/win32.window.h"

namespace installer::platform {
namespace {

std::string unique_key(const char* name) { return std::string(name) + "-" + std::to_string(GetCurrentProcessId()); }

TEST(Win32SingleInstance, OneClaimPerKeyUntilItsHolderLetsGo) {
  const std::string key = unique_key("C:\\Games\\Pack");
  auto first = claim_instance(key);
  ASSERT_TRUE(first) << first.error();
  ASSERT_NE(*first, nullptr);

  auto second = claim_instance(key);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, nullptr) << "the key is held";

  auto other = claim_instance(unique_key("C:\\Games\\Other"));
  ASSERT_TRUE(other) << other.error();
  EXPECT_NE(*other, nullptr) << "another package has its own claim";

  first->reset();
  auto again = claim_instance(key);
  ASSERT_TRUE(again) << again.error();
  EXPECT_NE(*again, nullptr) << "a holder that let go leaves the key free";
}

TEST(Win32SingleInstance, ALaterStartRestoresTheHoldersMinimisedWindow) {
  const std::string key = unique_key("C:\\Games\\Shown");
  auto held = claim_instance(key);
  ASSERT_TRUE(held && *held);

  auto window = Win32Window::create("Русификатор", LogicalSize{320, 200}, {});
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE((*window)->show());
  ShowWindow((*window)->handle(), SW_MINIMIZE);
  ASSERT_TRUE(IsIconic((*window)->handle()));

  auto later = claim_instance(key);
  ASSERT_TRUE(later) << later.error();
  EXPECT_EQ(*later, nullptr);
  EXPECT_FALSE(IsIconic((*window)->handle())) << "the shell window is restored";
}

}  // namespace
}  // namespace installer::platform
