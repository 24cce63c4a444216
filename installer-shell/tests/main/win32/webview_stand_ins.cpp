// The stand-in runtime's queue, its environment's creation, and the events
// a test makes the stand-in web view raise, each delivered through the
// window thread's message queue.
#include "webview_stand_ins.h"

namespace standin {

namespace {

constexpr UINT kRunLater = WM_APP + 7;

// One message drains the whole queue: after three calls to later(), the first message may run all
// three items, and the other two then find nothing to do. Work queued while the loop runs is taken
// in the same pass.
LRESULT CALLBACK queue_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunLater && current_lab != nullptr) {
    for (;;) {
      std::function<void()> work;
      {
        // The lock covers the pop alone, because the work may itself call later(), which takes
        // this non-recursive mutex and would deadlock. Popping before running also keeps a nested
        // message loop from running the same item twice.
        std::lock_guard lock(current_lab->mutex);
        if (current_lab->queue.empty()) break;
        work = std::move(current_lab->queue.front());
        current_lab->queue.pop_front();
      }
      work();
    }
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

Lab::Lab() {
  WNDCLASSW queue_class{};
  queue_class.lpfnWndProc = queue_procedure;
  queue_class.hInstance = GetModuleHandleW(nullptr);
  queue_class.lpszClassName = L"StandInRuntimeQueue";
  // The class stays registered after a Lab ends. For a second Lab in the process this call fails,
  // and the window below is made from the first registration, which has the same procedure.
  RegisterClassW(&queue_class);
  queue_window = CreateWindowExW(0, L"StandInRuntimeQueue", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
  current_lab = this;
}

Lab::~Lab() {
  // A window can be destroyed only by the thread that created it, so a Lab must end on the thread
  // it began on. Work still queued is dropped unrun when the members are destroyed.
  DestroyWindow(queue_window);
  current_lab = nullptr;
}

void Lab::later(std::function<void()> work) {
  {
    std::lock_guard lock(mutex);
    queue.push_back(std::move(work));
  }
  // Posted after the push, so the message cannot be handled before its work is in the queue.
  PostMessageW(queue_window, kRunLater, 0, 0);
}

void Lab::deliver(std::function<void()> work) {
  bool ran = false;
  later([&ran, work = std::move(work)] {
    work();
    // Set after the work has returned, so the wait below ends only once the host's handler has
    // finished.
    ran = true;
  });
  EXPECT_TRUE(pump_until([&ran] { return ran; }));
}

// The limit is checked between rounds, not between messages: a round dispatches everything pending
// before `done` is asked again. A condition that already holds gives true even with a limit of 0.
bool Lab::pump_until(const std::function<bool()>& done, DWORD limit) {
  const ULONGLONG end = GetTickCount64() + limit;
  while (!done()) {
    if (GetTickCount64() >= end) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));  // for the loop that waits for it
        return done();
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // Wakes on new input or after 10 ms, so a condition that another thread fulfils without a
    // message is still noticed.
    if (!done()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

// The callbacks capture this Lab, which must therefore outlive the runtime it hands out.
installer::platform::WebViewRuntime Lab::runtime() {
  installer::platform::WebViewRuntime runtime;
  runtime.installed_version = [this] { return installed; };
  runtime.create_environment = [this](const wchar_t* folder, ICoreWebView2EnvironmentOptions* options,
                                      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* created) {
    log.push_back("environment");
    data_folder = folder;
    EXPECT_NE(options, nullptr);
    // The immediate failure: the host gets the code from the call itself, and its handler is not
    // invoked.
    if (FAILED(environment_call)) return environment_call;
    auto handler = ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::share(created);
    later([this, handler] {
      // Read when the work runs, not when it was queued, so a test can still change the outcome in
      // between.
      if (FAILED(environment_result)) {
        handler->Invoke(environment_result, nullptr);
        return;
      }
      ++environments_created;
      auto environment = ComPtr<Environment>::adopt(new Environment);
      handler->Invoke(S_OK, environment.get());
    });
    return S_OK;
  };
  runtime.show_runtime_dialog = [this](bool outdated) { runtime_dialogs.push_back(outdated); };
  runtime.show_failure_dialog = [this](const std::string& text) { failure_dialogs.push_back(text); };
  // Versions compare as the real loader does: the one in the working
  // folder, the program's own.
  wchar_t folder[MAX_PATH] = {};
  // On success this is the length without the terminator. For a longer path it is the size needed,
  // which is not below MAX_PATH, and the loader is then given no characters at all.
  const DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
  const auto loader = installer::platform::loader_runtime(std::wstring(folder, length < MAX_PATH ? length : 0));
  EXPECT_TRUE(loader.has_value()) << "no WebView2Loader.dll in the working folder";
  if (loader) runtime.compare_versions = loader->compare_versions;
  return runtime;
}

HRESULT STDMETHODCALLTYPE Environment::CreateCoreWebView2Controller(
    HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  Lab& lab = *current_lab;
  lab.log.push_back("controller");
  lab.parent = parent;
  if (FAILED(lab.controller_call)) return lab.controller_call;
  auto keep = ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::share(handler);
  // Keeps this environment alive until the completion has run, even if the host releases it
  // meanwhile.
  auto self = ComPtr<Environment>::share(this);
  lab.later([&lab, keep, self, parent] {
    if (FAILED(lab.controller_result)) {
      keep->Invoke(lab.controller_result, nullptr);
      return;
    }
    auto controller = ComPtr<Controller>::adopt(new Controller(parent));
    // Plain pointers for the test to reach the objects by; they hold no reference and so do not
    // keep the census from reaching zero.
    lab.controller = controller.get();
    lab.webview = controller->webview.get();
    keep->Invoke(S_OK, controller.get());
  });
  return S_OK;
}

HRESULT STDMETHODCALLTYPE WebView::CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT format, IStream* stream,
                                                  ICoreWebView2CapturePreviewCompletedHandler* handler) {
  EXPECT_EQ(format, COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_PNG);
  Lab& lab = *current_lab;
  // The window is examined during the call, not at the later completion, so the view shows the
  // state in which the host asked for the picture.
  CaptureView view;
  view.visible = IsWindowVisible(lab.parent) != FALSE;
  RECT frame{};
  GetWindowRect(lab.parent, &frame);
  view.on_a_monitor = MonitorFromRect(&frame, MONITOR_DEFAULTTONULL) != nullptr;
  view.ex_style = GetWindowLongPtrW(lab.parent, GWL_EXSTYLE);
  GetClientRect(lab.parent, &view.client);
  captured = view;
  ULONG written = 0;
  // A failed write is not returned from this call; the code reaches the host through the
  // completion.
  const HRESULT wrote = stream->Write(lab.png.data(), static_cast<ULONG>(lab.png.size()), &written);
  auto keep = ComPtr<ICoreWebView2CapturePreviewCompletedHandler>::share(handler);
  lab.later([keep, wrote] { keep->Invoke(wrote); });
  return S_OK;
}

// With no handler registered the event passes without effect, and the arguments come back with an
// empty response.
ComPtr<ResourceArgs> WebView::request(const std::wstring& uri) {
  auto args = ComPtr<ResourceArgs>::adopt(new ResourceArgs(uri));
  auto self = ComPtr<WebView>::share(this);
  current_lab->deliver([self, args] {
    if (self->on_resource) self->on_resource->Invoke(self.get(), args.get());
  });
  return args;
}

void WebView::message(const std::wstring& source, const std::wstring& text) {
  auto args = ComPtr<MessageArgs>::adopt(new MessageArgs(source, text));
  auto self = ComPtr<WebView>::share(this);
  current_lab->deliver([self, args] {
    if (self->on_message) self->on_message->Invoke(self.get(), args.get());
  });
}

ComPtr<NavigationArgs> WebView::navigation(const std::wstring& uri) {
  auto args = ComPtr<NavigationArgs>::adopt(new NavigationArgs(uri));
  auto self = ComPtr<WebView>::share(this);
  current_lab->deliver([self, args] {
    if (self->on_navigation) self->on_navigation->Invoke(self.get(), args.get());
  });
  return args;
}

ComPtr<NewWindowArgs> WebView::new_window() {
  auto args = ComPtr<NewWindowArgs>::adopt(new NewWindowArgs);
  auto self = ComPtr<WebView>::share(this);
  current_lab->deliver([self, args] {
    if (self->on_new_window) self->on_new_window->Invoke(self.get(), args.get());
  });
  return args;
}

void WebView::process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
  auto args = ComPtr<ProcessFailedArgs>::adopt(new ProcessFailedArgs(kind));
  auto self = ComPtr<WebView>::share(this);
  current_lab->deliver([self, args] {
    if (self->on_process_failed) self->on_process_failed->Invoke(self.get(), args.get());
  });
}

ComPtr<ContextMenuArgs> WebView::context_menu(bool editable, const std::vector<std::wstring>& items) {
  auto args = ComPtr<ContextMenuArgs>::adopt(new ContextMenuArgs(editable, items));
  auto self = ComPtr<WebView>::share(this);
  current_lab->deliver([self, args] {
    if (self->on_context_menu) self->on_context_menu->Invoke(self.get(), args.get());
  });
  return args;
}

std::vector<RunScript> WebView::scripts_run() {
  // The copy is made under the lock, since ExecuteScript may be adding to the list on another
  // thread.
  std::lock_guard lock(scripts_mutex);
  return scripts;
}
}  // namespace standin
