// The Windows web view host: the frameless Win32 window holding a WebView2
// controller. The page files are answered from the program itself through
// WebResourceRequested under https://lumetra.localhost; the page bridge is
// chrome.webview.postMessage in, ExecuteScript out, always on the window
// thread.
#include <windows.h>
#include <WebView2.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>

#include "platform/elevation.h"
#include "platform/native_handle.h"
#include "platform/page/page_bridge.h"
#include "platform/page/page_files.h"
#include "platform/page/page_messages.h"
#include "platform/page/page_requests.h"
#include "platform/web_view_host.h"
#include "platform/win32/win32.capture.h"
#include "platform/win32/win32.code_signature.h"
#include "platform/win32/win32.com.h"
#include "platform/win32/win32.folder_picker.h"
#include "platform/win32/win32.handle.h"
#include "platform/win32/win32.missing_runtime.h"
#include "platform/win32/win32.page_keys.h"
#include "platform/win32/win32.page_serving.h"
#include "platform/win32/win32.text.h"
#include "platform/win32/win32.webview2_options.h"
#include "platform/win32/win32.webview_runtime.h"
#include "platform/win32/win32.window.h"

#ifndef WEBVIEW2_TARGET_VERSION
#error "WEBVIEW2_TARGET_VERSION names the runtime version of the WebView2 SDK"
#endif

namespace installer::platform {
namespace {

constexpr wchar_t kIdentifier[] = L"dev.tallowen.installer";
// The page's background (#101d27), shown before its first paint.
constexpr COREWEBVIEW2_COLOR kPageBackground{255, 0x10, 0x1D, 0x27};

// A folder named by the program's identifier and `suffix` in this
// account's local application data.
std::expected<std::wstring, std::string> local_data_folder(std::wstring_view suffix) {
  PWSTR local = nullptr;
  const HRESULT found = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &local);
  if (FAILED(found)) {
    CoTaskMemFree(local);
    return std::unexpected(failure_text("local application data folder", found));
  }
  std::wstring folder = std::wstring(local) + L"\\" + kIdentifier + std::wstring(suffix);
  CoTaskMemFree(local);
  return folder;
}

// Normal runs keep the web view's data under the user's local application
// data, in a folder named by the program's identifier; an elevated run in
// a folder of its own beside it, since the first window's web view keeps
// its folder while the elevated copy opens (one folder serves one level
// of rights at a time), and on a standard account that is another
// account's folder, which it can write.
std::expected<std::wstring, std::string> default_data_folder() {
  return local_data_folder(process_elevated() ? L".elevated" : L"");
}

class Win32Host;

class Win32Events final : public EventSink {
 public:
  explicit Win32Events(Win32Host& host) : host_(host) {}
  void emit(std::string_view event, const installer::Json& payload) override;

 private:
  Win32Host& host_;
};

class Win32Host final : public WebViewHost, public MainWindow, public WindowControl {
 public:
  explicit Win32Host(WebViewRuntime runtime)
      : runtime_(std::move(runtime)),
        events_(*this),
        capture_({[this](std::function<void()> work) { return on_window_thread(std::move(work)); },
                  [this](int code) { exit(code); }, [this] { return ending_; }, [this] { return webview_.get(); }}) {}
  ~Win32Host() override {
    webview_.reset();
    controller_.reset();
    environment_.reset();
    window_.reset();
  }

  EventSink& events() override { return events_; }
  FolderPicker& folder_picker() override { return picker_; }
  ScreenCapture* screen_capture() override { return &capture_; }

  int run(const WindowSettings& settings, WebViewHostHandlers handlers) override {
    handlers_ = std::move(handlers);
    screenshot_ = settings.offscreen;
    page_address_ = std::string(kPageOrigin) + "/" + settings.page_address;
    Win32Window::Callbacks callbacks;
    // Events from before the window is fully made (its first size) are not
    // the user's.
    callbacks.on_event = [this](WindowEvent event) { return !window_ || handlers_.on_window_event(event, *this); };
    callbacks.on_resized = [this](SIZE) { fit_web_view(); };
    callbacks.on_destroyed = [this] {
      if (controller_) controller_->Close();
      PostQuitMessage(exit_code_);
    };
    // Input methods and accessibility place themselves by the window.
    callbacks.on_moved = [this] {
      if (controller_) controller_->NotifyParentWindowPositionChanged();
    };
    callbacks.on_focus = [this] { focus_web_view(); };
    callbacks.on_timer = [this](UINT_PTR id) {
      if (id == Win32PageCapture::kTimeLimitTimer) capture_.timed_out();
    };
    // A screenshot run's window is shown where no one sees it: WebView2
    // neither paints nor captures in a hidden window.
    const auto placement = screenshot_ ? Win32Window::Placement::unseen : Win32Window::Placement::normal;
    auto window = Win32Window::create(settings.title, settings.size, std::move(callbacks), placement);
    if (!window) return fail(window.error());
    window_ = std::move(*window);
    picker_.set_owner(window_->handle());
    if (screenshot_) {
      window_->show_unseen();
      capture_.arm_time_limit(*window_);
    }

    std::wstring data_folder;
    if (settings.data_folder) {
      data_folder = wide(*settings.data_folder);
    } else if (auto folder = default_data_folder()) {
      data_folder = *folder;
    } else {
      return fail(folder.error());
    }
    if (auto started = create_environment(data_folder); !started) return fail(started.error());

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // A chooser still up would keep its task, and so the program, waiting.
    picker_.close();
    return static_cast<int>(message.wParam);
  }

  // installer::MainWindow and installer::WindowControl: the window's own.
  std::expected<std::optional<MonitorInfo>, std::string> current_monitor() override {
    return window_->current_monitor();
  }
  std::expected<PhysicalSize, std::string> content_size() override { return window_->content_size(); }
  std::expected<void, std::string> set_content_size(PhysicalSize size) override {
    return window_->set_content_size(size);
  }
  std::expected<void, std::string> center() override { return window_->center(); }
  std::expected<void, std::string> show() override {
    auto shown = window_->show();
    // A view made while its window was hidden paints once told it shows.
    if (controller_) controller_->put_IsVisible(TRUE);
    focus_web_view();
    return shown;
  }
  std::expected<void, std::string> minimize() override { return window_->minimize(); }
  std::expected<void, std::string> close() override { return window_->close(); }
  // Asked from the package claim's thread when a later start of the same
  // package comes, which has let this process take the foreground.
  void bring_to_front() override {
    on_window_thread([this] {
      const HWND window = window_->handle();
      if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
      SetForegroundWindow(window);
    });
  }

  // Runs `work` on the window thread; false once the window is gone.
  bool on_window_thread(std::function<void()> work) { return window_ && window_->mailbox()->post(std::move(work)); }

  void run_script(const std::string& script) {
    if (webview_) webview_->ExecuteScript(wide(script).c_str(), nullptr);
  }

  // Ends the application with `code`: the window is destroyed after the
  // current message (never inside a web view callback), then the loop ends.
  // The first call decides the code.
  void exit(int code) {
    if (ending_) return;
    ending_ = true;
    exit_code_ = code;
    const bool posted = on_window_thread([this] {
      if (window_ && IsWindow(window_->handle())) DestroyWindow(window_->handle());
    });
    if (!posted) PostQuitMessage(code);
  }

 private:
  // Started from Explorer the program has no console: a failure is also
  // shown in a dialog, except in screenshot runs, which nobody watches.
  void tell_user(const std::string& text) {
    std::cerr << text << '\n' << std::flush;
    if (!screenshot_ && runtime_.show_failure_dialog) runtime_.show_failure_dialog(text);
  }

  int fail(const std::string& text) {
    if (window_) ShowWindow(window_->handle(), SW_HIDE);
    tell_user(text);
    window_.reset();
    // The window's end asked the loop, which never ran, to quit; a quit
    // left queued would end the next loop on this thread at once.
    MSG quit;
    PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    return 1;
  }

  // A failure after the loop started: the line and the dialog after the
  // current message (never inside a web view callback), then the
  // application ends with 1.
  void fail_setup(const std::string& text) {
    if (ending_) return;
    const bool posted = on_window_thread([this, text] {
      if (ending_) return;
      if (window_) ShowWindow(window_->handle(), SW_HIDE);
      tell_user(text);
      exit(1);
    });
    if (!posted) {
      tell_user(text);
      exit(1);
    }
  }

  // Keys, typing and screen readers go to the page, not the host window.
  void focus_web_view() {
    if (controller_ && !screenshot_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }

  std::expected<void, std::string> create_environment(const std::wstring& data_folder) {
    auto options = ComPtr<ICoreWebView2EnvironmentOptions>::adopt(new WebViewOptions(WEBVIEW2_TARGET_VERSION));
    auto created = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
        [this](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
          if (FAILED(result) || environment == nullptr) {
            fail_setup(failure_text("cannot create the WebView2 environment", result));
            return S_OK;
          }
          environment_ = ComPtr<ICoreWebView2Environment>::share(environment);
          create_controller();
          return S_OK;
        });
    const HRESULT result = runtime_.create_environment(data_folder.c_str(), options.get(), created.get());
    if (FAILED(result)) return std::unexpected(failure_text("cannot create the WebView2 environment", result));
    return {};
  }

  void create_controller() {
    auto created = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
        [this](HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
          if (FAILED(result) || controller == nullptr) {
            fail_setup(failure_text("cannot create the web view", result));
            return S_OK;
          }
          controller_ = ComPtr<ICoreWebView2Controller>::share(controller);
          if (ending_) return S_OK;
          if (auto ready = set_up_web_view(); !ready) {
            fail_setup(ready.error());
            return S_OK;
          }
          if (auto finished = handlers_.finish_setup(*this); !finished) fail_setup(finished.error());
          return S_OK;
        });
    const HRESULT result = environment_->CreateCoreWebView2Controller(window_->handle(), created.get());
    if (FAILED(result)) fail_setup(failure_text("cannot create the web view", result));
  }

  std::expected<void, std::string> set_up_web_view() {
    ComPtr<ICoreWebView2Controller2> background;
    if (SUCCEEDED(
            controller_->QueryInterface(IID_ICoreWebView2Controller2, reinterpret_cast<void**>(background.put())))) {
      background->put_DefaultBackgroundColor(kPageBackground);
    }
    HRESULT result = controller_->get_CoreWebView2(webview_.put());
    if (FAILED(result) || !webview_) return std::unexpected(failure_text("cannot reach the web view", result));

    ComPtr<ICoreWebView2Settings> settings;
    if (SUCCEEDED(webview_->get_Settings(settings.put()))) {
      // The runtime's own menus hold browser items (reload, print, inspect);
      // they show only where each is cut down to the edit items first.
      settings->put_AreDefaultContextMenusEnabled(filter_context_menus(webview_.get()) ? TRUE : FALSE);
#ifdef NDEBUG
      settings->put_AreDevToolsEnabled(FALSE);
      // No browser keys: F5 or Ctrl+R would reload the page in the middle
      // of an operation and lose its progress view; Ctrl+P, Ctrl+F and the
      // zoom keys mean nothing here either.
      ComPtr<ICoreWebView2Settings3> browser_keys;
      void** keys_out = reinterpret_cast<void**>(browser_keys.put());
      if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings3, keys_out))) {
        browser_keys->put_AreBrowserAcceleratorKeysEnabled(FALSE);
      }
#endif
      settings->put_IsStatusBarEnabled(FALSE);
      // No zoom by Ctrl+wheel, nor by pinching where the runtime has it.
      settings->put_IsZoomControlEnabled(FALSE);
      ComPtr<ICoreWebView2Settings5> pinch;
      if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings5, reinterpret_cast<void**>(pinch.put())))) {
        pinch->put_IsPinchZoomEnabled(FALSE);
      }
      settings->put_AreHostObjectsAllowed(FALSE);
      settings->put_IsWebMessageEnabled(TRUE);
    }

    const std::string bridge = bridge_script("window.chrome.webview.postMessage");
    webview_->AddScriptToExecuteOnDocumentCreated(wide(bridge).c_str(), nullptr);

    const std::wstring filter = wide(std::string(kPageOrigin) + "/*");
    webview_->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    EventRegistrationToken token{};
    webview_->add_WebResourceRequested(
        make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
            IID_ICoreWebView2WebResourceRequestedEventHandler,
            [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) { return serve(args); })
            .get(),
        &token);
    webview_->add_WebMessageReceived(
        make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
            IID_ICoreWebView2WebMessageReceivedEventHandler,
            [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) { return page_message(args); })
            .get(),
        &token);
    // The page stays on its own origin; nothing opens a window of its own.
    webview_->add_NavigationStarting(
        make_handler<ICoreWebView2NavigationStartingEventHandler>(
            IID_ICoreWebView2NavigationStartingEventHandler,
            [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) -> HRESULT {
              CoString uri;
              if (FAILED(args->get_Uri(uri.put())) || !page_path_of(uri.utf8(), kPageOrigin)) {
                args->put_Cancel(TRUE);
              }
              return S_OK;
            })
            .get(),
        &token);
    // A lost page process takes the page with it: load it again. A lost
    // browser ends the program as closing the window does; a running
    // engine job goes on to its end either way.
    webview_->add_ProcessFailed(
        make_handler<ICoreWebView2ProcessFailedEventHandler>(
            IID_ICoreWebView2ProcessFailedEventHandler,
            [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) { return process_failed(args); })
            .get(),
        &token);
    webview_->add_NewWindowRequested(make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
                                         IID_ICoreWebView2NewWindowRequestedEventHandler,
                                         [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) -> HRESULT {
                                           args->put_Handled(TRUE);
                                           return S_OK;
                                         })
                                         .get(),
                                     &token);

    // Keys pressed with the focus in the page reach the host here first.
    controller_->add_AcceleratorKeyPressed(
        make_handler<ICoreWebView2AcceleratorKeyPressedEventHandler>(
            IID_ICoreWebView2AcceleratorKeyPressedEventHandler,
            [this](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
              return answer_page_key(window_->handle(), args);
            })
            .get(),
        &token);

    controller_->put_IsVisible(TRUE);
    fit_web_view();
    result = webview_->Navigate(wide(page_address_).c_str());
    if (FAILED(result)) return std::unexpected(failure_text("cannot load the page", result));
    return {};
  }

  HRESULT process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
    if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
      fail_setup("the WebView2 browser process has ended");
    } else if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED && webview_) {
      webview_->Reload();
    }
    return S_OK;
  }

  void fit_web_view() {
    if (!controller_ || !window_) return;
    RECT client{};
    GetClientRect(window_->handle(), &client);
    controller_->put_Bounds(client);
  }

  // The page's own origin: only embedded files, never disk or network.
  HRESULT serve(ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    CoString uri;
    if (FAILED(args->get_Request(request.put())) || FAILED(request->get_Uri(uri.put()))) return S_OK;
    const auto path = page_path_of(uri.utf8(), kPageOrigin);
    const PageResponse page = serve_page_file(embedded_page_files(), path.value_or(std::string()));
    const auto body = ComPtr<IStream>::adopt(make_page_stream(page.body));
    ComPtr<ICoreWebView2WebResourceResponse> response;
    const HRESULT made =
        environment_->CreateWebResourceResponse(body.get(), page.status, page.status == 200 ? L"OK" : L"Not Found",
                                                wide(page_response_headers(page)).c_str(), response.put());
    if (SUCCEEDED(made)) args->put_Response(response.get());
    return S_OK;
  }

  HRESULT page_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
    CoString source;
    if (FAILED(args->get_Source(source.put())) || !page_path_of(source.utf8(), kPageOrigin)) {
      return S_OK;
    }
    CoString text;
    if (FAILED(args->TryGetWebMessageAsString(text.put()))) return S_OK;
    // The call runs once this handler has returned: a command may show the
    // system's own windows (the shell opening a link or a folder, a
    // dialog), which must not run inside the web view's event.
    on_window_thread([this, message = text.utf8()] {
      PageMessageTargets targets{
          &handlers_, this,
          [this](std::string script) { on_window_thread([this, script = std::move(script)] { run_script(script); }); },
          [this] { on_window_thread([this] { window_->start_dragging(); }); }};
      route_page_message(message, targets);
    });
    return S_OK;
  }

  WebViewRuntime runtime_;
  WebViewHostHandlers handlers_;
  Win32Events events_;
  Win32PageCapture capture_;
  Win32FolderPicker picker_;
  std::string page_address_;
  std::unique_ptr<Win32Window> window_;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webview_;
  int exit_code_ = 0;
  bool ending_ = false;
  bool screenshot_ = false;
};

void Win32Events::emit(std::string_view event, const installer::Json& payload) {
  // Dropped once the window is gone: nobody is listening any more.
  host_.on_window_thread([host = &host_, script = event_script(event, payload)] { host->run_script(script); });
}

}  // namespace

namespace {

using Module = LibraryHandle;

// One export of the loader, typed as its declaration in the SDK's header.
template <typename Function>
Function* loader_function(HMODULE loader, const char* name) {
  // Through void(*)(), the one function type any function pointer converts to without a warning.
  return reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(GetProcAddress(loader, name)));
}

}  // namespace

std::wstring program_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
  const std::size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

std::wstring loader_file(const std::wstring& folder) { return folder + L"\\" + kLoaderFileName; }

std::optional<WebViewRuntime> loader_runtime(const std::wstring& folder) {
  if (folder.empty()) return std::nullopt;
  // By its full path, and its own dependencies from System32 only: never a
  // loader found on the search path, nor a system library's namesake
  // dropped beside it.
  const std::wstring file = loader_file(folder);
  auto loader = std::make_shared<Module>(LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
  if (!*loader) return std::nullopt;
  auto* version_of = loader_function<decltype(GetAvailableCoreWebView2BrowserVersionString)>(
      loader->get(), "GetAvailableCoreWebView2BrowserVersionString");
  auto* create = loader_function<decltype(CreateCoreWebView2EnvironmentWithOptions)>(
      loader->get(), "CreateCoreWebView2EnvironmentWithOptions");
  auto* compare = loader_function<decltype(CompareBrowserVersions)>(loader->get(), "CompareBrowserVersions");
  if (version_of == nullptr || create == nullptr || compare == nullptr) return std::nullopt;

  // Each function holds the loader, which so stays loaded while any is kept.
  WebViewRuntime runtime;
  runtime.installed_version = [loader, version_of]() -> std::optional<std::wstring> {
    LPWSTR version = nullptr;
    const HRESULT found = version_of(nullptr, &version);
    if (FAILED(found) || version == nullptr) return std::nullopt;
    std::wstring text(version);
    CoTaskMemFree(version);
    return text;
  };
  runtime.create_environment = [loader, create](const wchar_t* data_folder, ICoreWebView2EnvironmentOptions* options,
                                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* created) {
    return create(nullptr, data_folder, options, created);
  };
  runtime.compare_versions = [loader, compare](const wchar_t* a, const wchar_t* b) -> std::optional<int> {
    int order = 0;
    if (FAILED(compare(a, b, &order))) return std::nullopt;
    return order;
  };
  runtime.show_runtime_dialog = [](bool outdated) { show_missing_runtime_dialog(outdated); };
  runtime.show_failure_dialog = [](const std::string& text) { show_failure_dialog(text); };
  return runtime;
}

std::expected<std::unique_ptr<WebViewHost>, std::string> create_web_view_host(const HostOptions& options,
                                                                              WebViewRuntime runtime,
                                                                              const std::wstring& oldest_version) {
  // Per-monitor (v2) DPI awareness is the manifest's, so the process has
  // it before any dialog or window: the window is sized in physical pixels
  // for the monitor it is on.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(com)) return std::unexpected(failure_text("COM", com));
  // A screenshot run has nobody to read a dialog.
  const bool screenshot_run = options.screenshot_run;
  const std::optional<std::wstring> installed = runtime.installed_version();
  if (!installed) {
    if (!screenshot_run) runtime.show_runtime_dialog(false);
    return std::unexpected(std::string(kRuntimeMissing));
  }
  // A runtime older than the SDK's target passes the check above and then
  // fails to create the environment: say so before any window.
  const std::optional<int> order =
      runtime.compare_versions ? runtime.compare_versions(installed->c_str(), oldest_version.c_str()) : std::nullopt;
  if (order && *order < 0) {
    if (!screenshot_run) runtime.show_runtime_dialog(true);
    return std::unexpected(std::string(kRuntimeOutdated) + " (" + narrow(*installed) + ")");
  }
  return std::make_unique<Win32Host>(std::move(runtime));
}

std::expected<std::unique_ptr<WebViewHost>, std::string> create_web_view_host(const HostOptions& options) {
  const std::wstring folder = options.loader_folder.empty() ? program_folder() : wide(options.loader_folder);
  // With administrator rights a swapped loader would get them too: only
  // its maker's signed file is loaded.
  const std::wstring loader = loader_file(folder);
  const bool present = !folder.empty() && GetFileAttributesW(loader.c_str()) != INVALID_FILE_ATTRIBUTES;
  // Held from the check until it is loaded: no one may write, rename or
  // delete it meanwhile, so the file loaded is the file checked.
  const KernelHandle held(present ? CreateFileW(loader.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                FILE_ATTRIBUTE_NORMAL, nullptr)
                                  : INVALID_HANDLE_VALUE);
  if (present && process_elevated() && (!held || signed_by(held.get(), loader, kLoaderMaker) != true)) {
    if (!options.screenshot_run) show_unsigned_loader_dialog();
    return std::unexpected(std::string(kLoaderUnsigned));
  }
  auto runtime = loader_runtime(folder);
  if (!runtime) {
    // Typically the program alone, started from inside its archive.
    if (!options.screenshot_run) show_missing_loader_dialog();
    return std::unexpected(std::string(kLoaderMissing));
  }
  return create_web_view_host(options, std::move(*runtime), WEBVIEW2_TARGET_VERSION);
}

std::optional<std::string> data_folder_for_elevated_copy() {
  if (process_elevated()) return std::nullopt;
  auto folder = local_data_folder(L".elevated");
  if (!folder) return std::nullopt;
  return narrow(*folder);
}

}  // namespace installer::platform
