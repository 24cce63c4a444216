// The Windows web view host on a stand-in WebView2 runtime, with a real
// window on a virtual display: creation in order, the settings, the page's
// files as served, the bridge both ways, refusals, sizing, focus, the
// screenshot run's capture and time limit, every creation failure, a lost
// browser process, and a refused close. Every test ends with no stand-in
// alive and none released once too often.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "platform/page/page_bridge.h"
#include "platform/page/page_files.h"
#include "platform/page/page_requests.h"
#include "platform/screen_capture.h"
#include "webview_stand_ins.h"

namespace standin {
namespace {

// The host's options for a run with these arguments: the test's runs are
// screenshot runs exactly when they name a picture.
installer::platform::HostOptions host_options_for(const std::vector<std::string>& args) {
  return {false, std::ranges::find(args, "--screenshot") != args.end(), {}};
}

using installer::platform::ComPtr;

constexpr wchar_t kOldest[] = L"100.0.1000.0";
const std::wstring kOrigin = L"https://lumetra.localhost";

// One page call as the shell's command table sees it.
struct PageCall {
  std::string command;
  installer::Json args;
  DWORD thread;
  bool during_message;  // while the web view's message event was still running
};

// The host run on the lab's runtime with the given arguments. The scenario
// runs on the window thread once the window is set up (and shown, unless a
// screenshot run); afterwards the window is asked to close, unless the
// scenario ends the run itself.
struct HostRun {
  Lab lab;
  std::vector<std::string> args{"lumetra-installer.exe"};
  // Goes together with args: this flag picks the page address and the window settings, while
  // "--screenshot" in args picks the host's options. A screenshot test has to set both.
  bool screenshot = false;
  std::function<void(installer::platform::WebViewHost&)> scenario;
  // Turned off by scenarios that end the run by themselves, through a capture, the time limit or a
  // lost browser process.
  bool close_after = true;
  // While true, the window event handler answers a close request with false, which refuses it. A
  // scenario that sets it has to clear it again, or the run goes on until the guard timer ends it.
  bool busy = false;
  installer::Json answer = installer::Json("ok");
  // Sends the reply from a new thread instead of from within the page call, to show that the host
  // brings such answers back to the window thread.
  bool answer_on_worker = false;
  // Raised by a test just around a message event it invokes itself; each page call records the
  // value it finds at that moment.
  bool inside_message = false;
  std::vector<PageCall> calls;
  std::vector<std::thread> workers;
  bool finished_setup = false;
  std::string error_output;

  // Makes the host, runs its message loop on the calling thread and returns its exit code, or -1
  // when no host could be made. The scenario is queued from finish_setup, so if creation fails
  // before that, it never runs and finished_setup stays false.
  int run() {
    auto made = installer::platform::create_web_view_host(host_options_for(args), lab.runtime(), kOldest);
    if (!made) {
      ADD_FAILURE() << made.error();
      return -1;
    }
    std::unique_ptr<installer::platform::WebViewHost> host = std::move(*made);
    installer::platform::WebViewHostHandlers handlers;
    // Holds the host by reference, which is sound because the host lives until the reset after the
    // loop has ended.
    handlers.finish_setup = [this, &host](installer::platform::MainWindow& window) -> std::expected<void, std::string> {
      finished_setup = true;
      if (!screenshot) {
        lab.log.push_back("show");
        if (auto shown = window.show(); !shown) return shown;
      }
      // Handed to the lab rather than called here, so that finish_setup can return to the host
      // before the scenario starts to work on the window.
      lab.later([this, &host] {
        if (scenario) scenario(*host);
        // Posted, not sent: the close is handled by the loop after this step has returned, the way
        // a close from outside would be.
        if (close_after) PostMessageW(lab.parent, WM_CLOSE, 0, 0);
      });
      return {};
    };
    handlers.on_window_event = [this](installer::platform::WindowEvent event, installer::platform::MainWindow&) {
      // Every other event is let through; only a close request depends on busy.
      return event != installer::platform::WindowEvent::close_requested || !busy;
    };
    handlers.on_page_call = [this](const std::string& command, const installer::Json& call_args,
                                   installer::platform::WindowControl&, installer::platform::PageReply reply) {
      calls.push_back({command, call_args, GetCurrentThreadId(), inside_message});
      if (answer_on_worker) {
        // The answer is copied into the thread, so a scenario may change it for the next call
        // while this worker is still running.
        workers.emplace_back([reply = std::move(reply), value = answer] { reply(true, value); });
      } else {
        reply(true, answer);
      }
    };
    installer::platform::WindowSettings settings{"main",
                                                 "Installer",
                                                 screenshot ? "installer.html?capture=1" : "installer.html",
                                                 installer::platform::LogicalSize{1280, 860},
                                                 std::optional<std::string>("C:\\profile"),
                                                 screenshot};
    // A run that never ends on its own ends here with 99, failing the test
    // rather than hanging it.
    const UINT_PTR guard = SetTimer(nullptr, 0, 20000, [](HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(99); });
    testing::internal::CaptureStderr();
    const int code = host->run(settings, std::move(handlers));
    KillTimer(nullptr, guard);
    error_output = testing::internal::GetCapturedStderr();
    // Workers are joined before the host is released, since one of them may still be inside its
    // reply. Leaving one unjoined would also end the test program when the vector is destroyed.
    for (std::thread& worker : workers) worker.join();
    host.reset();
    return code;
  }
};

class WebViewHost : public standin::CountedTest {};

// Reads until a call fails or delivers nothing. A short last read may return S_FALSE, which still
// counts as success, so its bytes are kept.
std::string read_all(IStream* stream) {
  std::string bytes;
  char buffer[4096];
  ULONG got = 0;
  while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &got)) && got > 0) bytes.append(buffer, got);
  return bytes;
}

TEST_F(WebViewHost, CreatesEnvironmentThenControllerThenSetsUpThenShows) {
  HostRun run;
  std::vector<std::pair<BOOL, bool>> visibility;
  std::vector<COREWEBVIEW2_MOVE_FOCUS_REASON> focus;
  std::map<std::string, BOOL> settings;
  std::vector<std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> filters;
  std::vector<std::wstring> document_scripts;
  std::optional<COREWEBVIEW2_COLOR> background;
  run.scenario = [&](installer::platform::WebViewHost&) {
    visibility = run.lab.controller->visibility;
    focus = run.lab.controller->focus_moves;
    background = run.lab.controller->background;
    settings = run.lab.webview->settings->written;
    filters = run.lab.webview->filters;
    document_scripts = run.lab.webview->document_scripts;
  };
  EXPECT_EQ(run.run(), 0);

  const std::vector<std::string> order{"environment", "controller", "background",
                                       "navigate https://lumetra.localhost/installer.html", "show"};
  // The whole log is compared, so a step that is missing, repeated or out of order fails. The page
  // is already navigating before the window is shown.
  EXPECT_EQ(run.lab.log, order);
  EXPECT_EQ(run.lab.data_folder, L"C:\\profile");
  // Shown, then told it shows (it was made while the window was hidden).
  ASSERT_FALSE(visibility.empty());
  // Only the last notice counts; earlier ones, given while the window was still hidden, do not
  // matter.
  EXPECT_EQ(visibility.back(), (std::pair<BOOL, bool>{TRUE, true}));
  // Keys go to the page once the window shows.
  EXPECT_NE(std::find(focus.begin(), focus.end(), COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC), focus.end());
  ASSERT_TRUE(background);
  EXPECT_EQ((std::array{background->A, background->R, background->G, background->B}),
            (std::array<BYTE, 4>{255, 0x10, 0x1D, 0x27}));

  std::map<std::string, BOOL> expected{{"IsStatusBarEnabled", FALSE},
                                       {"IsZoomControlEnabled", FALSE},
                                       {"AreHostObjectsAllowed", FALSE},
                                       {"IsWebMessageEnabled", TRUE},
                                       // Cut down to the edit items before each shows.
                                       {"AreDefaultContextMenusEnabled", TRUE}};
#ifdef NDEBUG
  // Expected in release builds only. As the maps are compared whole, a build without NDEBUG must
  // leave these two settings unwritten, not merely switched on.
  expected["AreDevToolsEnabled"] = FALSE;
  expected["AreBrowserAcceleratorKeysEnabled"] = FALSE;
#endif
  EXPECT_EQ(settings, expected);
  ASSERT_EQ(filters.size(), 1u);
  // One filter over the whole origin and all kinds of resource, so that scripts, styles and
  // pictures reach the host as well as the page itself.
  EXPECT_EQ(filters[0].first, kOrigin + L"/*");
  EXPECT_EQ(filters[0].second, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  ASSERT_EQ(document_scripts.size(), 1u);
  EXPECT_NE(narrow_of(document_scripts[0].c_str()).find("window.chrome.webview.postMessage"), std::string::npos);
  EXPECT_TRUE(run.lab.failure_dialogs.empty());
  EXPECT_TRUE(run.error_output.empty()) << run.error_output;
}

// The context menu as the runtime is about to show it: in the folder field
// only the edit items stay, in their order; any other menu is not shown.
TEST_F(WebViewHost, ContextMenusKeepOnlyTheEditItemsOfAnEditableField) {
  HostRun run;
  struct Shown {
    std::vector<std::string> items;
    BOOL handled = FALSE;  // by the host, which shows nothing
  };
  std::map<std::string, Shown> menus;
  run.scenario = [&](installer::platform::WebViewHost&) {
    // Raises the event with the given items and returns what the host made of it: the items left
    // in the list, and whether it took the menu over so that the runtime shows none.
    const auto open = [&](bool editable, const std::vector<std::wstring>& items) {
      auto args = run.lab.webview->context_menu(editable, items);
      return Shown{args->items->names(), args->handled};
    };
    // Of these twelve items four stay. Undo, redo and pasteAndMatchStyle go too, although they
    // also edit, and so does the separator, which would otherwise stand alone at the top.
    menus["folder field"] =
        open(true, {L"emoji", L"separator", L"undo", L"redo", L"cut", L"copy", L"paste", L"pasteAndMatchStyle",
                    L"selectAll", L"spellCheck", L"writingDirection", L"inspectElement"});
    menus["page"] = open(false, {L"back", L"forward", L"reload", L"saveAs", L"print", L"inspectElement"});
    // Copy and selectAll are on the list of kept items, but the field is not editable, and that
    // alone is enough to suppress the menu.
    menus["selected text"] = open(false, {L"copy", L"selectAll", L"inspectElement"});
    // Nothing would be left after the cut, so the host takes the menu over instead of letting an
    // empty one open.
    menus["field without edit items"] = open(true, {L"spellCheck", L"inspectElement"});
  };
  EXPECT_EQ(run.run(), 0);

  EXPECT_EQ(menus["folder field"].items, (std::vector<std::string>{"cut", "copy", "paste", "selectAll"}));
  EXPECT_EQ(menus["folder field"].handled, FALSE);
  for (const char* menu : {"page", "selected text", "field without edit items"}) {
    EXPECT_EQ(menus[menu].handled, TRUE) << menu;
  }
}

// A runtime without the context-menu event would show its whole menu, so
// the default menus stay off there.
TEST_F(WebViewHost, DefaultMenusStayOffWhereTheyCannotBeCutDown) {
  HostRun run;
  run.lab.context_menu_event = false;
  std::map<std::string, BOOL> settings;
  // Starts as true so that a scenario which never ran fails the check instead of passing it.
  bool menu_handler = true;
  run.scenario = [&](installer::platform::WebViewHost&) {
    settings = run.lab.webview->settings->written;
    menu_handler = static_cast<bool>(run.lab.webview->on_context_menu);
  };
  EXPECT_EQ(run.run(), 0);
  EXPECT_EQ(settings["AreDefaultContextMenusEnabled"], FALSE);
  EXPECT_FALSE(menu_handler);
}

// Keys with the focus in the page, as the runtime hands them to the host
// (modifiers from the thread's key state, as the host reads them).
TEST_F(WebViewHost, PageKeysFollowTheTableAndAltF4ClosesAsTheSystemCloseDoes) {
  HostRun run;
  std::map<std::string, BOOL> handled;
  std::optional<std::pair<WPARAM, LPARAM>> window_menu;
  bool stayed_while_busy = false;
  run.scenario = [&](installer::platform::WebViewHost&) {
    // Sets the thread's key state, hands the key to the host's handler and returns whether the
    // host kept it from the page. 0x80 is the bit that marks a key as down. The state is cleared
    // afterwards, or a held modifier would leak into the next press.
    const auto press = [&](COREWEBVIEW2_KEY_EVENT_KIND kind, UINT key, std::initializer_list<int> held) {
      BYTE state[256] = {};
      for (const int modifier : held) state[modifier] = 0x80;
      SetKeyboardState(state);
      auto args = standin::ComPtr<standin::KeyPressedArgs>::adopt(new standin::KeyPressedArgs(kind, key));
      EXPECT_TRUE(run.lab.controller->on_key) << "no key handler";
      if (run.lab.controller->on_key) run.lab.controller->on_key->Invoke(run.lab.controller, args.get());
      const BYTE none[256] = {};
      SetKeyboardState(const_cast<BYTE*>(none));
      return args->handled;
    };
    constexpr auto down = COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
    // Windows reports keys pressed together with Alt as system keys, so Alt+Space and Alt+F4
    // arrive under this kind.
    constexpr auto system_down = COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN;
    handled["F5"] = press(down, VK_F5, {});
    handled["Ctrl+R"] = press(down, 'R', {VK_CONTROL});
    handled["Ctrl+P"] = press(down, 'P', {VK_CONTROL});
    handled["Ctrl+F"] = press(down, 'F', {VK_CONTROL});
    handled["F7"] = press(down, VK_F7, {});
    handled["F12"] = press(down, VK_F12, {});
    handled["Ctrl+Shift+I"] = press(down, 'I', {VK_CONTROL, VK_SHIFT});
    handled["Ctrl+U"] = press(down, 'U', {VK_CONTROL});
    handled["Ctrl+S"] = press(down, 'S', {VK_CONTROL});
    handled["Ctrl+N"] = press(down, 'N', {VK_CONTROL});
    handled["Ctrl+="] = press(down, VK_OEM_PLUS, {VK_CONTROL});
    handled["Ctrl+C"] = press(down, 'C', {VK_CONTROL});
    handled["Ctrl+V"] = press(down, 'V', {VK_CONTROL});
    handled["Tab"] = press(down, VK_TAB, {});
    // Only presses are acted on: the release of a key whose press was handled still goes to the
    // page.
    handled["F5 up"] = press(COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP, VK_F5, {});

    handled["Alt+Space"] = press(system_down, VK_SPACE, {VK_MENU});
    MSG message{};
    // Taken off the queue: the menu's own loop would wait for a person.
    if (PeekMessageW(&message, run.lab.parent, WM_SYSCOMMAND, WM_SYSCOMMAND, PM_REMOVE)) {
      window_menu = std::pair{message.wParam, message.lParam};
    }

    // Even when the close is refused, the key counts as handled and does not reach the page.
    run.busy = true;
    handled["Alt+F4 busy"] = press(system_down, VK_F4, {VK_MENU});
    run.lab.later([&] {
      stayed_while_busy = IsWindow(run.lab.parent) != FALSE;
      run.busy = false;
      handled["Alt+F4"] = press(system_down, VK_F4, {VK_MENU});
    });
  };
  EXPECT_EQ(run.run(), 0) << "Alt+F4 after the operation closes the window";

  const std::map<std::string, BOOL> expected{
      {"F5", TRUE},        {"Ctrl+R", TRUE},       {"Ctrl+P", TRUE},  {"Ctrl+F", TRUE}, {"F7", TRUE},
      {"F12", TRUE},       {"Ctrl+Shift+I", TRUE}, {"Ctrl+U", TRUE},  {"Ctrl+S", TRUE}, {"Ctrl+N", TRUE},
      {"Ctrl+=", TRUE},    {"Ctrl+C", FALSE},      {"Ctrl+V", FALSE}, {"Tab", FALSE},   {"F5 up", FALSE},
      {"Alt+Space", TRUE}, {"Alt+F4 busy", TRUE},  {"Alt+F4", TRUE}};
  EXPECT_EQ(handled, expected);
  ASSERT_TRUE(window_menu) << "no window menu asked for";
  // The system uses the low four bits of a WM_SYSCOMMAND wParam for itself, so they are masked off
  // before comparing.
  EXPECT_EQ(window_menu->first & 0xFFF0, static_cast<WPARAM>(SC_KEYMENU));
  // For SC_KEYMENU the lParam carries the key, and the space is what opens the window's own menu.
  EXPECT_EQ(window_menu->second, static_cast<LPARAM>(VK_SPACE));
  EXPECT_TRUE(stayed_while_busy) << "Alt+F4 during an operation is refused";
}

TEST_F(WebViewHost, ServesThePageFilesReadableFromAnyThread) {
  const auto files = installer::platform::embedded_page_files();
  // Takes the first script in the embedded table, so the test does not depend on how the page's
  // build names it.
  const auto asset = std::find_if(files.begin(), files.end(), [](const installer::platform::EmbeddedFile& file) {
    return std::string_view(file.path).find(".js") != std::string_view::npos;
  });
  ASSERT_NE(asset, files.end());
  // The address below adds its own slash; a leading one in the table would double it.
  const std::string asset_path =
      std::string(asset->path).starts_with("/") ? std::string(asset->path).substr(1) : std::string(asset->path);
  struct Case {
    std::wstring uri;
    int status;
  };
  // A page, a script, a file that does not exist, and a known file name under a foreign origin,
  // which must not be served just because the path matches.
  const std::vector<Case> cases{{kOrigin + L"/installer.html", 200},
                                {kOrigin + L"/" + wide_of(asset_path), 200},
                                {kOrigin + L"/no-such-file.js", 404},
                                {L"https://example.com/installer.html", 404}};
  HostRun run;
  run.scenario = [&](installer::platform::WebViewHost&) {
    for (const Case& c : cases) {
      SCOPED_TRACE(narrow_of(c.uri.c_str()));
      auto args = run.lab.webview->request(c.uri);
      // A failed assertion here leaves only the scenario, not the test; the window is still closed
      // and the run ends normally.
      ASSERT_TRUE(args->response);
      auto* response = static_cast<Response*>(args->response.get());
      // The host is compared with what the shared page functions give for the same address. The
      // fixed status in each case is checked as well, so the two cannot agree on a wrong one.
      const installer::platform::PageResponse expected = installer::platform::serve_page_file(
          files, installer::platform::page_path_of(narrow_of(c.uri.c_str()), installer::platform::kPageOrigin)
                     .value_or(std::string()));
      EXPECT_EQ(response->status, c.status);
      EXPECT_EQ(response->status, expected.status);
      EXPECT_EQ(response->reason, expected.status == 200 ? L"OK" : L"Not Found");
      EXPECT_EQ(narrow_of(response->headers.c_str()), installer::platform::page_response_headers(expected));
      EXPECT_NE(response->headers.find(L"Content-Security-Policy: "), std::wstring::npos);
      // The runtime reads bodies on a thread of its own: the stream is agile.
      ComPtr<IAgileObject> agile;
      EXPECT_EQ(response->content->QueryInterface(IID_IAgileObject, reinterpret_cast<void**>(agile.put())), S_OK);
      std::string body;
      // Joined before the checks, so the body is complete and no longer shared when it is
      // compared.
      std::thread reader([&] { body = read_all(response->content.get()); });
      reader.join();
      EXPECT_EQ(body.size(), expected.body.size());
      // Compared as a plain truth value, so a mismatch does not print a whole page file; the size
      // check above gives the first hint.
      EXPECT_TRUE(body == expected.body);
    }
  };
  EXPECT_EQ(run.run(), 0);
}

TEST_F(WebViewHost, PageCallsFromThePageOriginAreAnsweredOnTheWindowThread) {
  HostRun run;
  // run() keeps the message loop on the test's own thread, so this is the window thread.
  const DWORD window_thread = GetCurrentThreadId();
  std::vector<RunScript> scripts;
  run.scenario = [&](installer::platform::WebViewHost&) {
    WebView& view = *run.lab.webview;
    const std::wstring call = LR"({"kind":"invoke","id":7,"command":"get_state","args":{"a":1}})";
    view.message(kOrigin + L"/installer.html", call);
    // Any other origin is nobody the shell answers.
    view.message(L"https://example.com/", LR"({"kind":"invoke","id":8,"command":"get_state"})");
    // This address begins with the page's origin as text. A check by prefix alone would take it
    // for the page, so the origin has to be compared up to its end.
    view.message(L"https://lumetra.localhost.example.com/", LR"({"kind":"invoke","id":9,"command":"get_state"})");
    // An answer made on another thread comes back on the window thread.
    run.answer_on_worker = true;
    // Changed after the first message: call 7 is expected to have been answered with "ok", and
    // only call 10 with this text.
    run.answer = installer::Json("от рабочего потока");
    view.message(kOrigin + L"/installer.html?preview=1", LR"({"kind":"invoke","id":10,"command":"x"})");
    // The scenario occupies the window thread, so it has to pump messages itself for the worker's
    // answer to come through. Two scripts are due, for calls 7 and 10.
    run.lab.pump_until([&] { return view.scripts_run().size() >= 2; });
    scripts = view.scripts_run();
  };
  EXPECT_EQ(run.run(), 0);

  // Calls 8 and 9 must not even reach the command handler; going unanswered would not be enough.
  ASSERT_EQ(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[0].command, "get_state");
  EXPECT_EQ(run.calls[0].args, installer::Json::parse(R"({"a":1})"));
  EXPECT_EQ(run.calls[1].command, "x");
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[0].text, installer::platform::answer_script(7, true, installer::Json("ok")));
  EXPECT_EQ(scripts[1].text, installer::platform::answer_script(10, true, installer::Json("от рабочего потока")));
  for (const RunScript& script : scripts) EXPECT_EQ(script.thread, window_thread);
}

// A command may show the system's windows (a link or folder opened by the
// shell): it runs on the window thread once the message event has returned.
TEST_F(WebViewHost, PageCallsRunAfterTheMessageEventHasReturned) {
  HostRun run;
  const DWORD window_thread = GetCurrentThreadId();
  // A value no run produces, so the zero expected below can only come from the scenario.
  std::size_t calls_when_returned = 99;
  run.scenario = [&](installer::platform::WebViewHost&) {
    WebView& view = *run.lab.webview;
    // Raised here, on the window thread, as the runtime raises it.
    for (const wchar_t* call : {LR"({"kind":"invoke","id":1,"command":"open_link","args":{"kind":"site"}})",
                                LR"({"kind":"invoke","id":2,"command":"open_game_folder","args":{"path":"C:\\"}})"}) {
      const auto args = ComPtr<MessageArgs>::adopt(new MessageArgs(kOrigin + L"/installer.html", call));
      run.inside_message = true;
      // The handler is invoked directly, so that the flag is up for exactly as long as the message
      // event runs.
      EXPECT_EQ(view.on_message->Invoke(&view, args.get()), S_OK);
      run.inside_message = false;
    }
    // Read before anything is pumped here: both events have returned, and neither command may have
    // run yet.
    calls_when_returned = run.calls.size();
    run.lab.pump_until([&] { return view.scripts_run().size() >= 2; });
  };
  EXPECT_EQ(run.run(), 0);

  EXPECT_EQ(calls_when_returned, 0u);
  ASSERT_EQ(run.calls.size(), 2u);
  EXPECT_EQ(run.calls[0].command, "open_link");
  EXPECT_EQ(run.calls[1].command, "open_game_folder");
  for (const PageCall& call : run.calls) {
    EXPECT_FALSE(call.during_message) << call.command;
    EXPECT_EQ(call.thread, window_thread) << call.command;
  }
}

TEST_F(WebViewHost, NavigationAwayAndNewWindowsAreRefused) {
  HostRun run;
  run.scenario = [&](installer::platform::WebViewHost&) {
    WebView& view = *run.lab.webview;
    // The same page with another query is still the page, so it may load.
    EXPECT_FALSE(view.navigation(kOrigin + L"/installer.html?preview=1")->cancel);
    EXPECT_TRUE(view.navigation(L"https://example.com/")->cancel);
    EXPECT_TRUE(view.navigation(L"file:///C:/Windows/win.ini")->cancel);
    EXPECT_TRUE(view.navigation(L"https://lumetra.localhost.example.com/")->cancel);
    // Marked as handled with no window supplied, the request opens nothing.
    EXPECT_TRUE(view.new_window()->handled);
  };
  EXPECT_EQ(run.run(), 0);
}

TEST_F(WebViewHost, TheViewFollowsTheWindowsSizePositionAndDpi) {
  HostRun run;
  run.scenario = [&](installer::platform::WebViewHost&) {
    Controller& controller = *run.lab.controller;
    const HWND window = run.lab.parent;
    // The view has to fill the client area from the start, before any size change arrives.
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_TRUE(EqualRect(&controller.bounds, &client));

    SetWindowPos(window, nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    GetClientRect(window, &client);
    // An outer width of 900 gives a client width of 900: the window has no side borders that would
    // take a part of it.
    EXPECT_EQ(client.right, 900);
    EXPECT_TRUE(EqualRect(&controller.bounds, &client));

    // A move alone leaves the bounds as they are, so the view has to be told separately. Without
    // the notice, things it places by screen position, such as drop-down lists, would stay behind.
    const int notices = controller.position_notices;
    SetWindowPos(window, nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_GT(controller.position_notices, notices);

    // Dragged onto a monitor at 150 %: the system's suggested frame.
    const int before_dpi = controller.position_notices;
    RECT suggested{100, 80, 100 + 1200, 80 + 1000};
    // 144 dots per inch is 150 % of 96. The message is sent, so the host has already taken over
    // the suggested frame when the call returns, and the client area is then 1200 wide.
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 1200);
    EXPECT_TRUE(EqualRect(&controller.bounds, &client));
    EXPECT_GT(controller.position_notices, before_dpi);
  };
  EXPECT_EQ(run.run(), 0);
}

TEST_F(WebViewHost, FocusGoesIntoThePageWhenTheWindowGetsIt) {
  HostRun run;
  run.scenario = [&](installer::platform::WebViewHost&) {
    Controller& controller = *run.lab.controller;
    const HWND window = run.lab.parent;
    // Another window of this program takes the focus (as the folder chooser
    // does), then the installer's window gets it back.
    HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    SetActiveWindow(other);
    SetFocus(other);
    // The condition is never true, so this simply runs the queue until the limit. Focus moves
    // still on their way arrive now and are cleared below, instead of being counted as an answer
    // to the activation.
    run.lab.pump_until([] { return false; }, 100);
    controller.focus_moves.clear();
    SetActiveWindow(window);
    run.lab.pump_until([&] { return !controller.focus_moves.empty(); }, 2000);
    EXPECT_FALSE(controller.focus_moves.empty()) << "after activation";

    controller.focus_moves.clear();
    SetFocus(other);
    // SetFocus delivers its message before it returns, so the move into the page is expected at
    // once, without pumping.
    SetFocus(window);
    EXPECT_FALSE(controller.focus_moves.empty()) << "after the keyboard focus came back";
    for (const auto reason : controller.focus_moves) EXPECT_EQ(reason, COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    DestroyWindow(other);
  };
  EXPECT_EQ(run.run(), 0);
}

// WebView2 neither paints nor captures a hidden window: the screenshot
// run's window is shown, but where no one sees it.
TEST_F(WebViewHost, ScreenshotRunCapturesFromAnUnseenWindowAndExitsZero) {
  const std::filesystem::path target = std::filesystem::temp_directory_path() / "web-view-host-capture.png";
  // A picture left by an earlier run must not pass for this one's.
  std::filesystem::remove(target);
  HostRun run;
  run.screenshot = true;
  run.args = {"lumetra-installer.exe", "--screenshot", target.string(), "--screenshot-profile", "p"};
  run.close_after = false;
  run.scenario = [&](installer::platform::WebViewHost& host) {
    // If this fails, the scenario ends without a capture; with close_after off, the run is then
    // left to a time limit.
    ASSERT_NE(host.screen_capture(), nullptr);
    EXPECT_TRUE(host.screen_capture()->capture_and_exit(target.string()));
  };
  EXPECT_EQ(run.run(), 0);
  EXPECT_TRUE(run.error_output.empty()) << run.error_output;
  EXPECT_TRUE(run.lab.failure_dialogs.empty());
  std::ifstream file(target, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, run.lab.png);
  // Closed first, because Windows does not delete a file that this stream still holds open.
  file.close();
  std::filesystem::remove(target);

  // Shown where no monitor is, not in the task bar or Alt+Tab, never
  // activated, at its creation size.
  ASSERT_NE(run.lab.webview, nullptr);
  const std::optional<CaptureView>& seen = run.lab.webview->captured;
  ASSERT_TRUE(seen);
  EXPECT_TRUE(seen->visible);
  EXPECT_FALSE(seen->on_a_monitor);
  // Compared with both bits, since a plain truth test would pass with only one of them set.
  EXPECT_EQ(seen->ex_style & (WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE), WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE);
  EXPECT_EQ(seen->ex_style & WS_EX_APPWINDOW, 0);
  EXPECT_EQ(seen->client.right, 1280);
  EXPECT_EQ(seen->client.bottom, 860);
  EXPECT_TRUE(run.lab.controller->focus_moves.empty());
}

TEST_F(WebViewHost, ScreenshotRunNeverAskedForItsPictureEndsAtTheLimit) {
  // Set in the Windows environment and in the C runtime's copy, so the limit is seen whichever of
  // the two is read. Both are cleared after the run, or later screenshot runs in this process
  // would end after one second.
  SetEnvironmentVariableW(L"INSTALLER_CAPTURE_LIMIT_SECONDS", L"1");
  _putenv("INSTALLER_CAPTURE_LIMIT_SECONDS=1");
  HostRun run;
  run.screenshot = true;
  run.args = {"lumetra-installer.exe", "--screenshot", "never.png", "--screenshot-profile", "p"};
  run.close_after = false;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(run.run(), 1);
  // 900 ms rather than the full second leaves room for timer rounding, while an exit that did not
  // wait for the limit still fails.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
  _putenv("INSTALLER_CAPTURE_LIMIT_SECONDS=");
  SetEnvironmentVariableW(L"INSTALLER_CAPTURE_LIMIT_SECONDS", nullptr);
  EXPECT_EQ(run.error_output, installer::platform::capture_timed_out_text(std::chrono::seconds(1)) + "\n");
  EXPECT_TRUE(run.lab.failure_dialogs.empty());
  EXPECT_TRUE(run.lab.webview == nullptr || !run.lab.webview->captured);
}

// Each way creation can fail: exit 1, one line on standard error, and the
// same text in a dialog (none in screenshot runs).
TEST_F(WebViewHost, EachCreationFailureEndsWithOneLineAndADialog) {
  struct Case {
    const char* name;
    std::function<void(Lab&)> arrange;
    std::string line_start;
  };
  // Creation can fail at the call itself or later, in the result handed to its completion. Both
  // ways are tried for the environment and the controller, and each pair expects the same
  // beginning of the line.
  const std::vector<Case> cases{
      {"environment refused", [](Lab& lab) { lab.environment_call = E_ACCESSDENIED; },
       "cannot create the WebView2 environment"},
      {"environment failed", [](Lab& lab) { lab.environment_result = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND); },
       "cannot create the WebView2 environment"},
      {"controller refused", [](Lab& lab) { lab.controller_call = E_UNEXPECTED; }, "cannot create the web view"},
      {"controller failed", [](Lab& lab) { lab.controller_result = E_ABORT; }, "cannot create the web view"},
      {"page not loaded", [](Lab& lab) { lab.navigate_result = E_INVALIDARG; }, "cannot load the page"},
  };
  for (const bool screenshot : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (screenshot ? " (screenshot run)" : ""));
      HostRun run;
      c.arrange(run.lab);
      run.screenshot = screenshot;
      if (screenshot) run.args = {"lumetra-installer.exe", "--screenshot", "x.png", "--screenshot-profile", "p"};
      EXPECT_EQ(run.run(), 1);
      // The failure comes before the shell's own setup, so neither that setup nor a scenario has
      // run.
      EXPECT_FALSE(run.finished_setup);
      // A search from the back that may only match at position 0: it tests whether the line starts
      // with the text.
      EXPECT_EQ(run.error_output.rfind(c.line_start, 0), 0u) << run.error_output;
      EXPECT_EQ(std::count(run.error_output.begin(), run.error_output.end(), '\n'), 1);
      if (screenshot) {
        EXPECT_TRUE(run.lab.failure_dialogs.empty());
      } else {
        // The dialog shows the same text without the line break at its end.
        EXPECT_EQ(run.lab.failure_dialogs,
                  std::vector<std::string>{run.error_output.substr(0, run.error_output.size() - 1)});
      }
    }
  }
}

TEST_F(WebViewHost, MissingOrOutdatedRuntimeShowsItsDialogBeforeAnyWindow) {
  struct Case {
    std::optional<std::wstring> installed;
    bool screenshot;
    // One entry for each dialog shown: false when no runtime is installed, true when it is too
    // old. A screenshot run expects none.
    std::vector<bool> dialogs;
    bool made;
  };
  // The versions have to be compared number by number: as text, "99" would sort after "100" and
  // "999" after "1000", and both old runtimes would pass. A channel name behind the number, as in
  // "131.0.2903.40 beta", does not get in the way.
  const std::vector<Case> cases{
      {std::nullopt, false, {false}, false},    {L"99.0.1150.38", false, {true}, false},
      {L"100.0.999.0", false, {true}, false},   {std::nullopt, true, {}, false},
      {L"99.0.1150.38", true, {}, false},       {L"100.0.1000.0", false, {}, true},
      {L"131.0.2903.40 beta", false, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.installed ? narrow_of(c.installed->c_str()) : std::string("none"));
    Lab lab;
    lab.installed = c.installed;
    const std::vector<std::string> args =
        c.screenshot ? std::vector<std::string>{"p", "--screenshot", "x.png"} : std::vector<std::string>{"p"};
    auto host = installer::platform::create_web_view_host(host_options_for(args), lab.runtime(), kOldest);
    EXPECT_EQ(host.has_value(), c.made);
    EXPECT_EQ(lab.runtime_dialogs, c.dialogs);
    // No run is started here; the empty log shows that the check alone does not begin to create an
    // environment.
    EXPECT_TRUE(lab.log.empty());
  }
}

TEST_F(WebViewHost, LostPageProcessReloadsLostBrowserEndsWithADialog) {
  HostRun run;
  int reloads = 0;
  run.close_after = false;
  run.scenario = [&](installer::platform::WebViewHost&) {
    WebView& view = *run.lab.webview;
    view.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
    // A lost GPU process must not cause a reload: the count read next is still expected to be the
    // one from the page process.
    view.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED);
    reloads = view.reloads;
    // After both lesser failures the window is still up; only the loss of the browser process ends
    // the run, with exit code 1.
    EXPECT_TRUE(IsWindowVisible(run.lab.parent));
    view.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
  };
  EXPECT_EQ(run.run(), 1);
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(run.error_output, "the WebView2 browser process has ended\n");
  EXPECT_EQ(run.lab.failure_dialogs, std::vector<std::string>{"the WebView2 browser process has ended"});
}

TEST_F(WebViewHost, CloseIsRefusedWhileTheShellSaysSo) {
  HostRun run;
  run.busy = true;
  run.scenario = [&](installer::platform::WebViewHost&) {
    PostMessageW(run.lab.parent, WM_CLOSE, 0, 0);
    // Pumps until the limit, which gives the posted close time to arrive and be refused.
    run.lab.pump_until([] { return false; }, 200);
    EXPECT_TRUE(IsWindow(run.lab.parent));
    // From here on a close is accepted, so the one posted after the scenario ends the run with 0.
    run.busy = false;
  };
  EXPECT_EQ(run.run(), 0);
  EXPECT_TRUE(run.lab.controller == nullptr || run.lab.controller->closed);
}

// The page's drag request arrives after two hops; by then a quick click
// may be over, and a move begun with the button up would follow the
// pointer until the next click anywhere.
HWND g_dragged = nullptr;
// Globals, because a hook procedure is given no context of its own. The scenario sets both before
// it installs the hook.
int g_drag_starts = 0;
// Sees messages sent to windows of this thread before they are delivered, and counts presses on
// the frame of the watched window, which is how a move by the title bar begins. Each message is
// passed on unchanged.
LRESULT CALLBACK watch_drags(int code, WPARAM wparam, LPARAM lparam) {
  const auto* call = reinterpret_cast<const CWPSTRUCT*>(lparam);
  if (code == HC_ACTION && call->hwnd == g_dragged && call->message == WM_NCLBUTTONDOWN) ++g_drag_starts;
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

TEST_F(WebViewHost, DraggingStartsOnlyWhileTheButtonIsDown) {
  HostRun run;
  run.scenario = [&](installer::platform::WebViewHost&) {
    // The test means something only with the button up. GetAsyncKeyState reports the physical
    // buttons, so with swapped buttons the main one is the right; the high bit means it is down
    // now.
    ASSERT_EQ(GetAsyncKeyState(GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON) & 0x8000, 0);
    g_dragged = run.lab.parent;
    g_drag_starts = 0;
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, watch_drags, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    // Should a move loop start anyway, Escape ends it.
    SetTimer(nullptr, 0, 150, [](HWND, UINT, UINT_PTR id, DWORD) {
      // A timer repeats until it is killed, so it stops itself at the first call and posts a
      // single Escape.
      KillTimer(nullptr, id);
      PostMessageW(g_dragged, WM_KEYDOWN, VK_ESCAPE, 0);
    });
    run.lab.webview->message(kOrigin + L"/installer.html", LR"({"kind":"start-dragging"})");
    // Runs past the 150 ms of the timer, so the drag request has time for its hops, and a move
    // loop started in error would be ended before the count is checked.
    run.lab.pump_until([] { return false; }, 300);
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(g_drag_starts, 0);
  };
  EXPECT_EQ(run.run(), 0);
}

}  // namespace
}  // namespace standin
