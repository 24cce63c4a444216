// The elevation prompt belongs to the shell's window: without an owner
// Windows may only flash the prompt in the task bar, and the player's
// press seems to do nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/elevation.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "platform/win32/win32.elevation_prompt.h"
#include "platform/win32/win32.window.h"
#include "support/test_folder.h"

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
  EXPECT_NE(request.fMask & SEE_MASK_NOZONECHECKS, 0U) << "the file's zone was checked when the player started it";
  EXPECT_EQ(elevation_request(program, L"", L"", owner).lpParameters, nullptr);
}

std::string file_text(const std::filesystem::path& path) {
  const auto bytes = read_file(path);
  return bytes ? *bytes : std::string();
}

// The restart for real (Wine's ShellExecuteExW "runas" starts the program
// at once; Windows would show its prompt), on a probe that restarts itself:
// the restarted copy gets exactly the arguments it is handed and the
// program's own folder as its current one, and the first answers only once the copy's
// window shows; a copy that ends first, or shows no window in time, is a
// failure with its text. The copies wait for the first's answer before
// they go, so no answer depends on how fast anything runs.
TEST(Win32RestartElevated, AnswersOnceTheNewCopysWindowShows) {
  struct Case {
    const char* how;
    std::string outcome;
  };
  const Case cases[] = {
      {"window", "started"},
      {"end", std::string(kElevatedCopyEnded)},
      {"silent", std::string(kElevatedCopyNoWindow)},
  };
  for (const Case& c : cases) {
    const installer::test_support::TestFolder folder("elevation-restart");
    const std::string record = path_text(folder.path() / "record.txt");
    const std::vector<ProgramArgument> arguments = {
        {record}, {c.how}, {"two words"}, {"quote\"inside"}, {""}, {"trailing\\"}, {"Кириллица"},
    };
    // Started from another current folder than its own, which the copy
    // must not take.
    const std::filesystem::path probe = std::filesystem::absolute(RESTART_PROBE);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    auto first = start_hidden(path_text(probe), arguments);
    std::filesystem::current_path(before);
    ASSERT_TRUE(first.has_value()) << first.error();
    const auto ended = first->wait_exit_code(std::chrono::seconds(120));
    ASSERT_TRUE(ended.has_value()) << ended.error();
    EXPECT_EQ(file_text(folder.path() / "record.txt.first"), "first\n" + c.outcome + "\n") << c.how;
    for (int i = 0; i < 600 && file_text(folder.path() / "record.txt").find("elevated\n") == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::string expected;
    for (const ProgramArgument& argument : arguments) expected += argument.text + "\n";
    expected += path_text(probe.parent_path()) + "\n";
    const std::string written = file_text(folder.path() / "record.txt");
    EXPECT_TRUE(written.starts_with(expected)) << c.how << ": " << written;
    std::this_thread::sleep_for(std::chrono::seconds(1));  // let the copy see the release before the folder goes
  }
}

}  // namespace
}  // namespace installer::platform
