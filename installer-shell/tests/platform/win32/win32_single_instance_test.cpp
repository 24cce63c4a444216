// The claim in the session's namespace: held once per key, free again
// when its holder lets go, and a later claim bringing the holder's
// minimised shell window back to the front.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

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

// The holder comes forward itself when a later start asks: a later start
// of the player's own rights may not touch an elevated holder's window.
TEST(Win32SingleInstance, ALaterStartAsksTheHolderToComeForward) {
  const std::string key = unique_key("C:\\Games\\Asked");
  auto held = claim_instance(key);
  ASSERT_TRUE(held && *held);
  std::mutex mutex;
  std::condition_variable asked;
  int times = 0;
  (*held)->on_activate([&] {
    const std::scoped_lock lock(mutex);
    ++times;
    asked.notify_all();
  });
  for (int later = 1; later <= 2; ++later) {
    auto second = claim_instance(key);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(*second, nullptr);
    std::unique_lock lock(mutex);
    EXPECT_TRUE(asked.wait_for(lock, std::chrono::seconds(30), [&] { return times == later; }))
        << "the holder was not asked, start " << later;
  }
  (*held)->on_activate({});
}

// An access list as the system writes it back (rights by their names).
std::wstring written_back(const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR security = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &security, nullptr)) return {};
  LPWSTR text = nullptr;
  ::ConvertSecurityDescriptorToStringSecurityDescriptorW(security, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
                                                         nullptr);
  std::wstring written = text != nullptr ? std::wstring(text).substr(2) : std::wstring();  // without "D:"
  ::LocalFree(text);
  ::LocalFree(security);
  return written;
}

// The section and the event carry a descriptor that grants an account's
// later start at medium integrity no more than reading the holder's id and
// asking: read back from the objects themselves.
TEST(Win32SingleInstance, TheClaimsObjectsAreOpenToThePlayersOwnRights) {
  const std::string key = unique_key("C:\\Games\\Open");
  auto held = claim_instance(key);
  ASSERT_TRUE(held && *held);
  const std::string claim_name = instance_name(key);
  const std::wstring name = L"Local\\" + std::wstring(claim_name.begin(), claim_name.end());
  for (const auto& [object, expected] : {std::pair{name, written_back(L"D:(A;;0x5;;;AU)")},
                                         std::pair{name + L"-activate", written_back(L"D:(A;;0x100002;;;AU)")}}) {
    const HANDLE opened = object == name ? ::OpenFileMappingW(READ_CONTROL, FALSE, object.c_str())
                                         : ::OpenEventW(READ_CONTROL, FALSE, object.c_str());
    ASSERT_NE(opened, nullptr) << ::GetLastError();
    PSECURITY_DESCRIPTOR security = nullptr;
    PACL dacl = nullptr;
    ASSERT_EQ(::GetSecurityInfo(opened, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                                &security),
              ERROR_SUCCESS);
    LPWSTR text = nullptr;
    ASSERT_TRUE(::ConvertSecurityDescriptorToStringSecurityDescriptorW(security, SDDL_REVISION_1,
                                                                       DACL_SECURITY_INFORMATION, &text, nullptr));
    const std::wstring sddl(text);
    ::LocalFree(text);
    ::LocalFree(security);
    ::CloseHandle(opened);
    ASSERT_FALSE(expected.empty());
    EXPECT_NE(sddl.find(expected), std::wstring::npos) << ::testing::PrintToString(sddl);
    EXPECT_EQ(sddl.find(L";;;WD)"), std::wstring::npos) << "nothing for everyone: " << ::testing::PrintToString(sddl);
  }
}

}  // namespace
}  // namespace installer::platform
