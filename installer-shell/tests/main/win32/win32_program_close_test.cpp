// The real program's wiring (Session, command table, window handlers) on
// the stand-in WebView2 runtime, with a real window on a virtual display:
// the system's close request while an operation runs is refused without a
// word, the operation goes on to its answer, and a close afterwards ends
// the program with 0.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "main/program.h"
#include "platform/files.h"
#include "webview_stand_ins.h"

namespace standin {
namespace {

namespace fs = std::filesystem;

constexpr wchar_t kOldest[] = L"100.0.1000.0";
const std::wstring kPage = L"https://lumetra.localhost/installer.html";

// The scripted engine: one progress line, then it waits for the gate file
// "go" in the game folder before it reports success.
const std::string kEngineScript =
    "write progress utf16 copy\\t1\\t2\\n\n"
    "wait-file go\n"
    "write result utf16bom [result]\\nstatus=success\\n\n"
    "exit 0\n";

// A copy of the sample game in a temporary folder of its own.
class GameCopy {
 public:
  GameCopy() : folder_(fs::temp_directory_path() / ("program-close-" + std::to_string(GetCurrentProcessId()))) {
    fs::remove_all(folder_);
    fs::copy(fs::current_path() / SAMPLE_GAME, folder_, fs::copy_options::recursive);
    std::ofstream(folder_ / "engine-script.txt", std::ios::binary) << kEngineScript;
  }
  ~GameCopy() {
    open_gate();
    std::error_code ignored;
    // The engine may still be reading its script for a moment.
    for (int i = 0; i < 200 && fs::exists(folder_, ignored); ++i) {
      fs::remove_all(folder_, ignored);
      if (fs::exists(folder_, ignored)) Sleep(25);
    }
  }
  GameCopy(const GameCopy&) = delete;
  GameCopy& operator=(const GameCopy&) = delete;

  const fs::path& folder() const { return folder_; }
  void open_gate() const { std::ofstream(folder_ / "go", std::ios::binary) << "go"; }

 private:
  fs::path folder_;
};

bool any_script_has(WebView& view, const std::string& text) {
  for (const RunScript& script : view.scripts_run()) {
    if (script.text.find(text) != std::string::npos) return true;
  }
  return false;
}

// What the scenario saw, checked after the run.
struct Seen {
  bool progress = false;
  bool window_after_refused_close = false;
  bool page_told_of_refusal = false;
  bool answer = false;
  std::string answer_script;
  int second_start_status = -1;
  bool second_start_made_a_host = false;
};

// Runs `scenario` on the window thread once the program's window is shown
// and its web view exists.
std::function<void()> g_when_ready;
void CALLBACK wait_for_window(HWND, UINT, UINT_PTR timer, DWORD) {
  if (current_lab == nullptr || current_lab->webview == nullptr || !IsWindowVisible(current_lab->parent)) return;
  KillTimer(nullptr, timer);
  current_lab->later(std::exchange(g_when_ready, nullptr));
}

class ProgramOnStandInRuntime : public standin::CountedTest {};

TEST_F(ProgramOnStandInRuntime, SystemCloseWhileAnOperationRunsIsRefusedThenAllowed) {
  GameCopy game;
  Lab lab;
  Seen seen;
  const std::vector<std::string> args{"lumetra-installer.exe", "--assets",
                                      installer::platform::path_text(fs::current_path() / SAMPLE_PACKAGE), "--engine",
                                      installer::platform::path_text(fs::current_path() / SCRIPTED_ENGINE)};

  g_when_ready = [&] {
    WebView& view = *lab.webview;
    // A second start for the same package while this one runs hands over
    // and ends with 0 before it makes a host of its own.
    seen.second_start_status = installer::run_program(args, [&seen](const installer::platform::HostOptions&) {
      seen.second_start_made_a_host = true;
      return std::expected<std::unique_ptr<installer::platform::WebViewHost>, std::string>(
          std::unexpected(std::string("a second host")));
    });
    const installer::Json call{{"kind", "invoke"},
                               {"id", 1},
                               {"command", "run_operation"},
                               {"args",
                                {{"operation", "install"},
                                 {"path", installer::platform::path_text(game.folder())},
                                 {"gender", "masculine"},
                                 {"backup", false}}}};
    view.message(kPage, wide_of(call.dump()));
    // The engine has written its first line and waits at its gate.
    seen.progress = lab.pump_until([&] { return any_script_has(view, "installer-progress"); }, 20000);
    if (!seen.progress) return;

    // The system's close request; the marker behind it runs once the
    // window has handled it.
    const std::size_t scripts_before = view.scripts_run().size();
    PostMessageW(lab.parent, WM_CLOSE, 0, 0);
    lab.deliver([] {});
    seen.window_after_refused_close = IsWindow(lab.parent) && IsWindowVisible(lab.parent);
    // Refused without a word: nothing went to the page.
    seen.page_told_of_refusal = view.scripts_run().size() != scripts_before;
    if (!seen.window_after_refused_close) return;

    game.open_gate();
    seen.answer = lab.pump_until([&] { return any_script_has(view, "settle(1,"); }, 20000);
    for (const RunScript& script : view.scripts_run()) {
      if (script.text.find("settle(1,") != std::string::npos) seen.answer_script = script.text;
    }
    PostMessageW(lab.parent, WM_CLOSE, 0, 0);
  };
  const UINT_PTR ready = SetTimer(nullptr, 0, 10, wait_for_window);
  // A run that never ends on its own ends here with 99, failing the test
  // rather than hanging it.
  const UINT_PTR guard = SetTimer(nullptr, 0, 60000, [](HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(99); });

  const int code = installer::run_program(args, [&lab](const installer::platform::HostOptions& options) {
    return installer::platform::create_web_view_host(options, lab.runtime(), kOldest);
  });
  KillTimer(nullptr, guard);
  KillTimer(nullptr, ready);
  g_when_ready = nullptr;

  EXPECT_EQ(seen.second_start_status, 0);
  EXPECT_FALSE(seen.second_start_made_a_host);
  EXPECT_TRUE(seen.progress) << "the engine's progress never reached the page";
  EXPECT_TRUE(seen.window_after_refused_close) << "the window closed while the operation ran";
  EXPECT_FALSE(seen.page_told_of_refusal);
  EXPECT_TRUE(seen.answer) << "the operation's answer never reached the page";
  EXPECT_NE(seen.answer_script.find("settle(1,true,"), std::string::npos) << seen.answer_script;
  EXPECT_NE(seen.answer_script.find("success"), std::string::npos) << seen.answer_script;
  EXPECT_EQ(code, 0) << "(99: the run outlived the test's time limit)";
  EXPECT_TRUE(lab.failure_dialogs.empty());
  EXPECT_FALSE(IsWindow(lab.parent));
}

}  // namespace
}  // namespace standin
