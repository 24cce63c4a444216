// The web view host: one frameless window showing the embedded page,
// the page bridge, and the application's event loop.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/folder_picker.h"
#include "platform/main_window.h"
#include "platform/page_output.h"
#include "platform/screen_capture.h"
#include "text/json.h"

namespace installer::platform {

struct WindowSettings {
  std::string label;  // "main"
  std::string title;
  std::string page_address;  // "installer.html?…"
  LogicalSize size;
  // The web view's own data folder; the host's default when absent.
  std::optional<std::string> data_folder;
  // Drawn without ever reaching the screen (screenshot runs).
  bool offscreen = false;
};

// What the shell registers with the host.
struct WebViewHostHandlers {
  // Runs once the window exists (hidden): fitting, centring, showing.
  std::function<std::expected<void, std::string>(MainWindow&)> finish_setup;
  // Returns false to veto a close request.
  std::function<bool(WindowEvent, MainWindow&)> on_window_event;
  // A page call; `reply` may be invoked later from any thread.
  std::function<void(const std::string& command, const installer::Json& args, WindowControl& window, PageReply reply)>
      on_page_call;
};

class WebViewHost {
 public:
  virtual ~WebViewHost() = default;
  // Usable from any thread.
  virtual EventSink& events() = 0;
  virtual FolderPicker& folder_picker() = 0;
  // The page's capture for screenshot runs; nullptr where the host has none.
  virtual ScreenCapture* screen_capture() { return nullptr; }
  // Creates the window and runs the event loop until the window has closed.
  // Returns the exit status; a set-up failure is reported on stderr by the
  // host and gives a failure status.
  virtual int run(const WindowSettings& window, WebViewHostHandlers handlers) = 0;
};

// What the host must know of the run before it is made.
struct HostOptions {
  bool automation = false;      // a WebDriver session may drive the page
  bool screenshot_run = false;  // nobody reads a dialog: failures are lines only
  // Windows: the folder WebView2Loader.dll is loaded from (a packed
  // program's unpack folder); empty for the program's own folder.
  std::string loader_folder;
};

// The web view data folder an elevated copy of this run is to use: in
// this account's own local application data (Windows:
// "dev.tallowen.installer.elevated" there), so that the web view's
// processes, which run with the desktop user's rights, may write it even
// when the copy runs as another account. nullopt where there is none.
std::optional<std::string> data_folder_for_elevated_copy();

// Builds the host (e.g. connects to the display).
std::expected<std::unique_ptr<WebViewHost>, std::string> create_web_view_host(const HostOptions& options);

}  // namespace installer::platform
