// The packed program on the stand-in WebView2 runtime, with a real window
// on a virtual display: this test program is itself packed with the sample
// package and engine (packed_program_test.sh), then started with no
// arguments. It finds its payload, unpacks it into a folder of its own in
// the temporary folder, loads the loader from there, opens its window on
// the sample package, and removes the folder when the window closes; its
// restart with administrator rights starts the same packed file again.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "main/program.h"
#include "platform/elevation.h"
#include "platform/files.h"
#include "platform/program_arguments.h"
#include "platform/temp_files.h"
#include "webview_stand_ins.h"

namespace standin {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t kOldest[] = L"100.0.1000.0";
const std::wstring kPage = L"https://lumetra.localhost/installer.html";

std::vector<std::string> unpack_folders() {
  std::vector<std::string> names;
  const auto temporary = installer::platform::temporary_folder();
  if (!temporary) return names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(*temporary, ignored)) {
    const std::string name = installer::platform::path_text(entry.path().filename());
    if (name.starts_with("lumetra-installer-unpack-")) names.push_back(name);
  }
  return names;
}

std::function<void()> g_when_ready;
void CALLBACK wait_for_window(HWND, UINT, UINT_PTR timer, DWORD) {
  if (current_lab == nullptr || current_lab->webview == nullptr || !IsWindowVisible(current_lab->parent)) return;
  KillTimer(nullptr, timer);
  current_lab->later(std::exchange(g_when_ready, nullptr));
}

class PackedProgramOnStandInRuntime : public standin::CountedTest {};

TEST_F(PackedProgramOnStandInRuntime, OpensItsWindowOnItsOwnPackageWithNoArgumentsAndCleansUp) {
  const std::vector<std::string> before = unpack_folders();
  wchar_t started_in[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, started_in);
  Lab lab;
  std::string loader_folder;
  bool loader_unpacked = false;
  std::vector<std::string> while_open;
  std::string answer;
  g_when_ready = [&] {
    WebView& view = *lab.webview;
    while_open = unpack_folders();
    loader_unpacked = fs::exists(installer::platform::to_path(loader_folder) / "WebView2Loader.dll");
    const installer::Json call{
        {"kind", "invoke"}, {"id", 1}, {"command", "package_info"}, {"args", installer::Json::object()}};
    view.message(kPage, wide_of(call.dump()));
    lab.pump_until(
        [&] {
          for (const RunScript& script : view.scripts_run()) {
            if (script.text.find("settle(1,") != std::string::npos) answer = script.text;
          }
          return !answer.empty();
        },
        20000);
    PostMessageW(lab.parent, WM_CLOSE, 0, 0);
  };
  const UINT_PTR ready = SetTimer(nullptr, 0, 10, wait_for_window);
  const UINT_PTR guard = SetTimer(nullptr, 0, 60000, [](HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(99); });

  // No arguments but the program: what a double-click gives.
  const int code =
      installer::run_program({"russian-translation-setup.exe"}, [&](const installer::platform::HostOptions& options) {
        loader_folder = options.loader_folder;
        // The stand-in runtime takes the loader's version
        // comparison from the working folder: there, the
        // loader the payload brought.
        SetCurrentDirectoryW(wide_of(loader_folder).c_str());
        auto host = installer::platform::create_web_view_host(options, lab.runtime(), kOldest);
        // Out again: a folder that is some process's working
        // folder cannot be removed.
        SetCurrentDirectoryW(started_in);
        return host;
      });
  KillTimer(nullptr, guard);
  KillTimer(nullptr, ready);
  g_when_ready = nullptr;

  EXPECT_EQ(code, 0) << "(99: the run outlived the test's time limit)";
  ASSERT_EQ(while_open.size(), before.size() + 1) << "one unpack folder while the window is open";
  EXPECT_NE(loader_folder.find("lumetra-installer-unpack-"), std::string::npos) << loader_folder;
  EXPECT_TRUE(loader_unpacked) << "the loader is taken from the unpack folder";
  // The sample package's summary, from the unpacked folder.
  EXPECT_NE(answer.find("settle(1,true,"), std::string::npos) << answer;
  EXPECT_NE(answer.find("data:image/webp;base64,UklGR"), std::string::npos) << answer.substr(0, 300);
  EXPECT_TRUE(lab.failure_dialogs.empty());
  EXPECT_EQ(unpack_folders(), before) << "the unpack folder is gone with the window";
}

}  // namespace
}  // namespace standin

namespace standin {
namespace {

std::string file_text(const fs::path& path) {
  const auto bytes = installer::platform::read_file(path);
  return bytes ? *bytes : std::string();
}

// The restart with administrator rights starts this same packed file (with
// its own command line: none), which unpacks afresh and runs again. Wine's
// "runas" starts it at once. The first run restarts; the successor, seeing
// the first run's note, records which program it is and how its own run
// of the test above went.
TEST(PackedProgramRestart, StartsTheSamePackedFileWhichUnpacksAfresh) {
  const auto own = installer::platform::own_program_file();
  ASSERT_TRUE(own.has_value()) << own.error();
  const fs::path first = own->parent_path() / "restart-first.txt";
  const fs::path record = own->parent_path() / "restart-record.txt";
  if (fs::exists(first)) {
    const auto* tests = ::testing::UnitTest::GetInstance();
    installer::platform::write_file(
        record, installer::platform::path_text(*own) + "\n" + std::to_string(tests->failed_test_count()) + " failed\n");
    return;
  }
  installer::platform::write_file(first, "first\n");
  // The successor is this test program, which shows no window: the wait
  // for one ends without it, by the limit or by the successor's end.
  const auto restarted = installer::platform::restart_elevated({}, std::chrono::milliseconds(1));
  ASSERT_TRUE(restarted.has_value() || restarted.error() == installer::platform::kElevatedCopyNoWindow ||
              restarted.error() == installer::platform::kElevatedCopyEnded)
      << restarted.error();
  for (int i = 0; i < 900 && file_text(record).find(" failed\n") == std::string::npos; ++i) Sleep(100);
  EXPECT_EQ(file_text(record), installer::platform::path_text(*own) + "\n0 failed\n")
      << "the successor's run of the packed program";
}

}  // namespace
}  // namespace standin
