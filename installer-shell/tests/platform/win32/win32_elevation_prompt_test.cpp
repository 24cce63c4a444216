// The elevation prompt belongs to the shell's window: without an owner
// Windows may only flash the prompt in the task bar, and the player's
// press seems to do nothing.
#include <gtest/gtest.h>

#include "platform/win32/win32.elevation_prompt.h"
#include "platform/win32/win32.window.h"

namespace installer::platform {
namespace {

TEST(Win32ElevationPrompt, TheRequestIsOwnedByTheShownShellWindow) {
  EXPECT_EQ(own_shown_window(), nullptr) << "no window shown yet";
  auto window = Win32Window::create("Русификатор", LogicalSize{320, 200}, {});
  ASSERT_TRUE(window) << window.error();
  EXPECT_EQ(own_shown_window(), nullptr) << "a window not yet shown owns nothing";
  ASSERT_TRUE((*window)->show());
  const HWND owner = own_shown_window();
  EXPECT_EQ(owner, (*window)->handle());

  const std::wstring program = L"C:\\p\\prog.exe";
  const std::wstring parameters = L"--assets C:\\pkg";
  const std::wstring folder = L"C:\\p";
  const SHELLEXECUTEINFOW request = elevation_request(program, parameters, folder, owner);
  EXPECT_EQ(request.hwnd, (*window)->handle());
  EXPECT_EQ(std::wstring(request.lpVerb), L"runas");
  EXPECT_EQ(request.lpFile, program.c_str());
  EXPECT_EQ(request.lpParameters, parameters.c_str());
  EXPECT_EQ(request.lpDirectory, folder.c_str());
  EXPECT_EQ(elevation_request(program, L"", L"", owner).lpParameters, nullptr);
}

}  // namespace
}  // namespace installer::platform
