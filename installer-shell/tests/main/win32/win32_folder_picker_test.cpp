// The folder chooser when the window's loop ends while it is up: close()
// cancels it, its wait ends, and later calls answer "cancelled" at once.
#include "platform/win32/win32.folder_picker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace installer::platform {
namespace {

BOOL CALLBACK find_dialog(HWND window, LPARAM found) {
  wchar_t name[16]{};
  GetClassNameW(window, name, 16);
  if (IsWindowVisible(window) && std::wstring_view(name) == L"#32770") {
    *reinterpret_cast<bool*>(found) = true;
    return FALSE;
  }
  return TRUE;
}

bool dialog_shown_by(DWORD thread) {
  bool found = false;
  EnumThreadWindows(thread, find_dialog, reinterpret_cast<LPARAM>(&found));
  return found;
}

TEST(Win32FolderPicker, ClosingCancelsAnOpenChooserAndLaterOnes) {
  Win32FolderPicker picker;
  std::atomic<DWORD> chooser_thread{0};
  std::expected<std::optional<std::string>, std::string> answer = std::unexpected(std::string("no answer"));
  std::thread choosing([&] {
    chooser_thread = GetCurrentThreadId();
    answer = picker.pick_folder();
  });
  bool shown = false;
  for (int i = 0; i < 1000 && !shown; ++i) {
    Sleep(20);
    shown = chooser_thread != 0 && dialog_shown_by(chooser_thread);
  }
  EXPECT_TRUE(shown) << "no chooser appeared";
  picker.close();
  choosing.join();
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_FALSE(answer->has_value());

  const auto later = picker.pick_folder();
  ASSERT_TRUE(later.has_value());
  EXPECT_FALSE(later->has_value());
}

}  // namespace
}  // namespace installer::platform
