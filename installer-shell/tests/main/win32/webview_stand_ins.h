// A stand-in WebView2 runtime for the tests of the web view host and of the
// program on it: COM objects on the SDK's own interfaces for what the host
// uses (environment, controller, web view, settings, event arguments,
// responses). Like the runtime they deliver every completion and event
// later, through the thread's message queue, never inside the call that
// caused it. Every object is counted: a test ends by showing that none is
// alive and none was released once too often. Objects are never freed (a
// release past zero is counted, not a crash); a test process makes few.
#pragma once

#include <windows.h>
#include <WebView2.h>

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/win32.com.h"
#include "platform/win32/win32.webview2_options.h"
#include "platform/win32/win32.webview_runtime.h"

namespace standin {

using installer::platform::ComPtr;

struct Census {
  std::atomic<int> live{0};
  std::atomic<int> over_released{0};
};
inline Census& census() {
  static Census counts;
  return counts;
}

// Reference counting for one stand-in answering `Interface` and the
// interfaces it derives from (`iids`).
template <class Interface>
class Object : public Interface {
 public:
  // A new object already carries one reference, its creator's. That is why the code here wraps a
  // new object with adopt and a borrowed pointer with share: sharing a new one would leave a
  // reference that nobody releases, and `live` would not return to 0.
  explicit Object(std::initializer_list<IID> iids) : iids_(iids) { ++census().live; }
  // For a list put together at run time, as WebView does.
  explicit Object(std::vector<IID> iids) : iids_(std::move(iids)) { ++census().live; }
  // A copy would go past the constructors that raise `live`, yet its last release would still
  // lower it.
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // Each IID in the list gets the same pointer. This holds because the list names just `Interface`
  // and its bases, which form a single inheritance chain. An IID left out is refused even if the
  // C++ type implements it, which is how an older runtime is imitated.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    for (const IID& known : iids_) {
      if (IsEqualIID(iid, known) || IsEqualIID(iid, IID_IUnknown)) {
        *object = static_cast<Interface*>(this);
        // The caller receives a reference of its own and must release it.
        AddRef();
        return S_OK;
      }
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    // Zero is final: the count is not raised again, so a late AddRef and the Release that pairs
    // with it are both counted as errors. Without this, a revived object would lower `live` a
    // second time.
    if (references_ == 0) {
      ++census().over_released;  // revived after its last release
      return 0;
    }
    return ++references_;
  }
  // For an object with one reference, the first call brings the count to 0 and lowers `live`; a
  // second call finds 0, raises `over_released` and leaves `live` alone. Each object thus lowers
  // `live` once.
  ULONG STDMETHODCALLTYPE Release() override {
    if (references_ == 0) {
      ++census().over_released;
      return 0;
    }
    const ULONG left = --references_;
    if (left == 0) {
      --census().live;
      // Stands in for the destructor, which does not run because the memory is kept. A class that
      // holds ComPtr members must reset them in its override, or the objects they point to stay
      // counted as live.
      last_released();
    }
    return left;
  }

 protected:
  // Drops what this object holds once nobody holds it.
  virtual void last_released() {}
  // Protected, so that code holding a pointer to this base cannot delete the object; its use ends
  // through Release.
  virtual ~Object() = default;

 private:
  // The interfaces QueryInterface admits to; fixed at construction.
  std::vector<IID> iids_;
  std::atomic<ULONG> references_{1};
};

// A test on stand-ins: it starts with none counted and ends by showing that
// none is still held and none was released once too often.
class CountedTest : public testing::Test {
 protected:
  // The census is global to the process, so what an earlier test left behind is cleared here. A
  // fixture that overrides SetUp or TearDown has to call these as well.
  void SetUp() override {
    census().live = 0;
    census().over_released = 0;
  }
  // Runs after the test body's locals are gone but before the fixture's members are destroyed. A
  // ComPtr, or a host, kept as a fixture member must therefore be reset before this check, or it
  // is reported as still held.
  void TearDown() override {
    EXPECT_EQ(census().live, 0) << "stand-ins still held";
    EXPECT_EQ(census().over_released, 0) << "stand-ins released once too often";
  }
};

// A method the host is not expected to call.
#define STANDIN_UNUSED(name, ...)                               \
  HRESULT STDMETHODCALLTYPE name(__VA_ARGS__) override {        \
    ADD_FAILURE() << "the host called " #name " of a stand-in"; \
    return E_NOTIMPL;                                           \
  }

// Converts UTF-8 in two calls, the first asking for the size. The length is passed explicitly, so
// no terminator is counted and embedded nulls survive. A two-byte character such as é gives one
// wide character; for empty text both calls return 0 and the result is empty.
inline std::wstring wide_of(const std::string& text) {
  std::wstring out(
      static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0)),
      L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), static_cast<int>(out.size()));
  return out;
}
inline std::string narrow_of(const wchar_t* text) {
  if (text == nullptr) return {};
  // With -1 as the length the terminator is counted too: "abc" gives 4, and the string is made 3
  // long. A failure gives 0, which the max below turns into an empty string instead of a size of
  // -1.
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(std::max(length, 1) - 1), '\0');
  // The full length is passed, so the terminator is written where the string keeps its own.
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
  return out;
}

// What the host did to the stand-ins, and what the tests make them do.
struct Lab {
  // Makes this the current lab, and the destructor clears it again, so one Lab may exist at a
  // time. The thread that constructs it is the one on which all queued work runs, and it has to
  // pump messages for that to happen.
  Lab();
  ~Lab();
  Lab(const Lab&) = delete;
  Lab& operator=(const Lab&) = delete;

  // Runs `work` later on this thread, from its message queue.
  void later(std::function<void()> work);
  // Runs `work` later and pumps messages until it has run.
  void deliver(std::function<void()> work);
  // Pumps this thread's messages until `done` or `limit` ms have passed.
  bool pump_until(const std::function<bool()>& done, DWORD limit = 10000);

  // The table of callbacks to give the host in place of the real runtime. They read the fields
  // below when they are called, so a test may set those after this call.
  installer::platform::WebViewRuntime runtime();

  // Failures to hand to the host.
  std::optional<std::wstring> installed = L"120.0.2210.91";
  // The `_call` codes are returned from the host's call itself, with no completion to follow. The
  // `_result` codes come later as the argument of the completion, after the call has returned
  // S_OK. The host has to cope with both kinds.
  HRESULT environment_call = S_OK;
  HRESULT environment_result = S_OK;
  // The same pair for the controller: this one fails CreateCoreWebView2Controller at once, the
  // next one fails its completion.
  HRESULT controller_call = S_OK;
  HRESULT controller_result = S_OK;
  // Returned by Navigate, which records the address first, so a refused navigation still appears
  // in the log.
  HRESULT navigate_result = S_OK;
  // A runtime from before the context-menu event (1.0.1185).
  bool context_menu_event = true;

  // What happened, in order, on the window thread.
  std::vector<std::string> log;
  // The folder passed with the latest request for an environment, recorded even when that request
  // is made to fail.
  std::wstring data_folder;
  // Counts successful completions. Requests that fail appear in `log` but not here.
  int environments_created = 0;
  // One entry for each dialog, holding its `outdated` argument; an empty list means that none was
  // shown.
  std::vector<bool> runtime_dialogs;
  std::vector<std::string> failure_dialogs;
  // The window given with the latest controller request. CapturePreview examines this window.
  HWND parent = nullptr;
  class WebView* webview = nullptr;
  class Controller* controller = nullptr;
  // What CapturePreview writes to the host's stream. The length is given by hand: 8 bytes of
  // signature and 16 of text make 24. Changing the text means changing the number, and too large a
  // number would read past the literal.
  std::string png = std::string("\x89PNG\r\n\x1a\nstand-in picture", 24);

  HWND queue_window = nullptr;
  // Guards `queue` and nothing else here; the records above belong to the window thread.
  std::mutex mutex;
  // First in, first out, so completions and events arrive in the order in which they were caused.
  std::deque<std::function<void()>> queue;
};

inline Lab* current_lab = nullptr;

class Settings final : public Object<ICoreWebView2Settings3> {
 public:
  Settings() : Object({IID_ICoreWebView2Settings, IID_ICoreWebView2Settings2, IID_ICoreWebView2Settings3}) {}
  // Keyed by property name without the put_ prefix. A missing key means the host did not touch the
  // setting, which get_ alone cannot show, as it also answers TRUE for a setting written TRUE.
  std::map<std::string, BOOL> written;

// Makes a setter and getter for one flag, with the name turned into the map key.
// put_IsStatusBarEnabled(FALSE) stores FALSE under "IsStatusBarEnabled"; a flag not written reads
// as TRUE.
#define STANDIN_FLAG(name)                                     \
  HRESULT STDMETHODCALLTYPE put_##name(BOOL value) override {  \
    written[#name] = value;                                    \
    return S_OK;                                               \
  }                                                            \
  HRESULT STDMETHODCALLTYPE get_##name(BOOL* value) override { \
    *value = written.contains(#name) ? written[#name] : TRUE;  \
    return S_OK;                                               \
  }
  // Each flag of the interface needs a line here or a STANDIN_UNUSED one, or the class stays
  // abstract and cannot be created.
  STANDIN_FLAG(IsScriptEnabled)
  STANDIN_FLAG(IsWebMessageEnabled)
  STANDIN_FLAG(AreDefaultScriptDialogsEnabled)
  STANDIN_FLAG(IsStatusBarEnabled)
  STANDIN_FLAG(AreDevToolsEnabled)
  STANDIN_FLAG(AreDefaultContextMenusEnabled)
  STANDIN_FLAG(AreHostObjectsAllowed)
  STANDIN_FLAG(IsZoomControlEnabled)
  STANDIN_FLAG(IsBuiltInErrorPageEnabled)
  STANDIN_FLAG(AreBrowserAcceleratorKeysEnabled)
#undef STANDIN_FLAG
  STANDIN_UNUSED(get_UserAgent, LPWSTR*)
  STANDIN_UNUSED(put_UserAgent, LPCWSTR)
};

class Response final : public Object<ICoreWebView2WebResourceResponse> {
 public:
  // The host's stream is shared, not read: its content is left for whoever asks for it.
  Response(IStream* content, int status, std::wstring reason, std::wstring headers)
      : Object({IID_ICoreWebView2WebResourceResponse}),
        content(ComPtr<IStream>::share(content)),
        status(status),
        reason(std::move(reason)),
        headers(std::move(headers)) {}
  ComPtr<IStream> content;
  int status;
  std::wstring reason;
  // Kept as the single string the host passed. get_Headers is refused, so a test reads this field
  // directly.
  std::wstring headers;

  HRESULT STDMETHODCALLTYPE get_Content(IStream** out) override {
    *out = content.get();
    // The caller gets a reference of its own. A response without a body has no stream, and null is
    // then handed out with S_OK.
    if (*out != nullptr) (*out)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* out) override {
    *out = status;
    return S_OK;
  }
  // The host sets up a response wholly through CreateWebResourceResponse; changing it afterwards,
  // or reading back its headers or reason, fails the test.
  STANDIN_UNUSED(put_Content, IStream*)
  STANDIN_UNUSED(get_Headers, ICoreWebView2HttpResponseHeaders**)
  STANDIN_UNUSED(put_StatusCode, int)
  STANDIN_UNUSED(get_ReasonPhrase, LPWSTR*)
  STANDIN_UNUSED(put_ReasonPhrase, LPCWSTR)

 protected:
  void last_released() override { content.reset(); }
};

// Carries the address alone. Asking for the method, the headers or the body fails the test, so a
// host that starts to use one of them needs an implementation here first.
class Request final : public Object<ICoreWebView2WebResourceRequest> {
 public:
  explicit Request(std::wstring uri) : Object({IID_ICoreWebView2WebResourceRequest}), uri(std::move(uri)) {}
  std::wstring uri;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return installer::platform::copy_for_caller(uri, out); }
  STANDIN_UNUSED(put_Uri, LPCWSTR)
  STANDIN_UNUSED(get_Method, LPWSTR*)
  STANDIN_UNUSED(put_Method, LPCWSTR)
  STANDIN_UNUSED(get_Content, IStream**)
  STANDIN_UNUSED(put_Content, IStream*)
  STANDIN_UNUSED(get_Headers, ICoreWebView2HttpRequestHeaders**)
};

class ResourceArgs final : public Object<ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  // The request is made together with its arguments and held by them until their last release.
  explicit ResourceArgs(std::wstring uri)
      : Object({IID_ICoreWebView2WebResourceRequestedEventArgs}),
        request(ComPtr<Request>::adopt(new Request(std::move(uri)))) {}
  ComPtr<Request> request;
  // Empty until the host answers. A test reads it from the arguments that WebView::request
  // returns, where empty means that the host let the request go by.
  ComPtr<ICoreWebView2WebResourceResponse> response;

  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** out) override {
    // The reference is added for the caller, who releases it; the arguments keep theirs.
    request->AddRef();
    *out = request.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* value) override {
    // A second answer replaces the first and drops the reference to it.
    response = ComPtr<ICoreWebView2WebResourceResponse>::share(value);
    return S_OK;
  }
  // GetDeferral is among those refused, so the host must answer inside its handler and cannot put
  // it off.
  STANDIN_UNUSED(get_Response, ICoreWebView2WebResourceResponse**)
  STANDIN_UNUSED(GetDeferral, ICoreWebView2Deferral**)
  STANDIN_UNUSED(get_ResourceContext, COREWEBVIEW2_WEB_RESOURCE_CONTEXT*)

 protected:
  void last_released() override {
    request.reset();
    response.reset();
  }
};

// One message from the page, with the address of the page that sent it. The test chooses both
// freely, so it can also play a sender the host should not listen to.
class MessageArgs final : public Object<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  MessageArgs(std::wstring source, std::wstring text)
      : Object({IID_ICoreWebView2WebMessageReceivedEventArgs}), source(std::move(source)), text(std::move(text)) {}
  std::wstring source;
  std::wstring text;
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* out) override {
    return installer::platform::copy_for_caller(source, out);
  }
  // Hands out the test's text as the string form. The failure the real method gives for a message
  // that is not a string is not imitated.
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* out) override {
    return installer::platform::copy_for_caller(text, out);
  }
  STANDIN_UNUSED(get_WebMessageAsJson, LPWSTR*)
};

class NavigationArgs final : public Object<ICoreWebView2NavigationStartingEventArgs> {
 public:
  explicit NavigationArgs(std::wstring uri)
      : Object({IID_ICoreWebView2NavigationStartingEventArgs}), uri(std::move(uri)) {}
  std::wstring uri;
  BOOL cancel = FALSE;
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override { return installer::platform::copy_for_caller(uri, out); }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    cancel = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* out) override {
    *out = cancel;
    return S_OK;
  }
  STANDIN_UNUSED(get_IsUserInitiated, BOOL*)
  STANDIN_UNUSED(get_IsRedirected, BOOL*)
  STANDIN_UNUSED(get_RequestHeaders, ICoreWebView2HttpRequestHeaders**)
  STANDIN_UNUSED(get_NavigationId, UINT64*)
};

class NewWindowArgs final : public Object<ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  NewWindowArgs() : Object({IID_ICoreWebView2NewWindowRequestedEventArgs}) {}
  // Stays FALSE if the host ignores the request. Supplying a window through put_NewWindow fails
  // the test, so setting this is the one answer open to the host.
  BOOL handled = FALSE;
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* out) override {
    *out = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    // A fixed address, since new_window() takes none; the host may read it, but a test cannot vary
    // it.
    return installer::platform::copy_for_caller(L"https://example.com/", out);
  }
  STANDIN_UNUSED(put_NewWindow, ICoreWebView2*)
  STANDIN_UNUSED(get_NewWindow, ICoreWebView2**)
  STANDIN_UNUSED(get_IsUserInitiated, BOOL*)
  STANDIN_UNUSED(GetDeferral, ICoreWebView2Deferral**)
  STANDIN_UNUSED(get_WindowFeatures, ICoreWebView2WindowFeatures**)
};

// Tells the host which process failed, and has nothing for it to set. The kind is passed through
// unchecked, so any value of the enumeration can be tried.
class ProcessFailedArgs final : public Object<ICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit ProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind)
      : Object({IID_ICoreWebView2ProcessFailedEventArgs}), kind(kind) {}
  COREWEBVIEW2_PROCESS_FAILED_KIND kind;
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* out) override {
    *out = kind;
    return S_OK;
  }
};

// The context menu the runtime is about to show: its items by name, and
// whether it opened in an editable field.
class MenuItem final : public Object<ICoreWebView2ContextMenuItem> {
 public:
  // An item is known by its name alone. Label, command and state are refused, so the host has to
  // choose items by name.
  explicit MenuItem(std::wstring name) : Object({IID_ICoreWebView2ContextMenuItem}), name(std::move(name)) {}
  std::wstring name;
  HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* out) override { return installer::platform::copy_for_caller(name, out); }
  STANDIN_UNUSED(get_Label, LPWSTR*)
  STANDIN_UNUSED(get_CommandId, INT32*)
  STANDIN_UNUSED(get_ShortcutKeyDescription, LPWSTR*)
  STANDIN_UNUSED(get_Icon, IStream**)
  STANDIN_UNUSED(get_Kind, COREWEBVIEW2_CONTEXT_MENU_ITEM_KIND*)
  STANDIN_UNUSED(put_IsEnabled, BOOL)
  STANDIN_UNUSED(get_IsEnabled, BOOL*)
  STANDIN_UNUSED(put_IsChecked, BOOL)
  STANDIN_UNUSED(get_IsChecked, BOOL*)
  STANDIN_UNUSED(get_Children, ICoreWebView2ContextMenuItemCollection**)
  STANDIN_UNUSED(add_CustomItemSelected, ICoreWebView2CustomItemSelectedEventHandler*, EventRegistrationToken*)
  STANDIN_UNUSED(remove_CustomItemSelected, EventRegistrationToken)
};

class MenuItems final : public Object<ICoreWebView2ContextMenuItemCollection> {
 public:
  explicit MenuItems(const std::vector<std::wstring>& names) : Object({IID_ICoreWebView2ContextMenuItemCollection}) {
    // The collection takes over each new item's first reference, so an item lives until it is
    // removed or the collection goes, unless the host holds it too.
    for (const auto& name : names) items.push_back(ComPtr<MenuItem>::adopt(new MenuItem(name)));
  }
  std::vector<ComPtr<MenuItem>> items;
  // What is left after the host's removals, in menu order and as UTF-8, ready to compare in a
  // test.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(narrow_of(item->name.c_str()));
    return out;
  }
  HRESULT STDMETHODCALLTYPE get_Count(UINT32* out) override {
    *out = static_cast<UINT32>(items.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, ICoreWebView2ContextMenuItem** out) override {
    // Indices run from 0: with three items, 3 is already refused, and `out` is left untouched.
    if (index >= items.size()) return E_INVALIDARG;
    items[index]->AddRef();
    *out = items[index].get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32 index) override {
    if (index >= items.size()) return E_INVALIDARG;
    // Later items move down by one: removing index 1 from a, b, c puts c at 1. A host that walks
    // forward must not advance after a removal, or it skips an item; walking from the end avoids
    // this. An item the host still holds survives the removal.
    items.erase(items.begin() + index);
    return S_OK;
  }
  STANDIN_UNUSED(InsertValueAtIndex, UINT32, ICoreWebView2ContextMenuItem*)

 protected:
  void last_released() override { items.clear(); }
};

class MenuTarget final : public Object<ICoreWebView2ContextMenuTarget> {
 public:
  explicit MenuTarget(bool editable) : Object({IID_ICoreWebView2ContextMenuTarget}), editable(editable) {}
  // Whether the menu was opened in a field that takes text. It is the single property of the
  // target that the host may ask for.
  bool editable;
  HRESULT STDMETHODCALLTYPE get_IsEditable(BOOL* out) override {
    *out = editable ? TRUE : FALSE;
    return S_OK;
  }
  STANDIN_UNUSED(get_Kind, COREWEBVIEW2_CONTEXT_MENU_TARGET_KIND*)
  STANDIN_UNUSED(get_IsRequestedForMainFrame, BOOL*)
  STANDIN_UNUSED(get_PageUri, LPWSTR*)
  STANDIN_UNUSED(get_FrameUri, LPWSTR*)
  STANDIN_UNUSED(get_HasLinkUri, BOOL*)
  STANDIN_UNUSED(get_LinkUri, LPWSTR*)
  STANDIN_UNUSED(get_HasLinkText, BOOL*)
  STANDIN_UNUSED(get_LinkText, LPWSTR*)
  STANDIN_UNUSED(get_HasSourceUri, BOOL*)
  STANDIN_UNUSED(get_SourceUri, LPWSTR*)
  STANDIN_UNUSED(get_HasSelection, BOOL*)
  STANDIN_UNUSED(get_SelectionText, LPWSTR*)
};

class ContextMenuArgs final : public Object<ICoreWebView2ContextMenuRequestedEventArgs> {
 public:
  // The names become fresh items for each event, so what the host removes from one menu does not
  // show in the next.
  ContextMenuArgs(bool editable, const std::vector<std::wstring>& names)
      : Object({IID_ICoreWebView2ContextMenuRequestedEventArgs}),
        target(ComPtr<MenuTarget>::adopt(new MenuTarget(editable))),
        items(ComPtr<MenuItems>::adopt(new MenuItems(names))) {}
  ComPtr<MenuTarget> target;
  // The host edits this collection in place, so after the event a test can call names() on it to
  // see the menu as it would be shown.
  ComPtr<MenuItems> items;
  // TRUE would mean that the host took the menu over; apart from that it can only remove items.
  BOOL handled = FALSE;
  HRESULT STDMETHODCALLTYPE get_MenuItems(ICoreWebView2ContextMenuItemCollection** out) override {
    items->AddRef();
    *out = items.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ContextMenuTarget(ICoreWebView2ContextMenuTarget** out) override {
    target->AddRef();
    *out = target.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* out) override {
    *out = handled;
    return S_OK;
  }
  STANDIN_UNUSED(get_Location, POINT*)
  STANDIN_UNUSED(put_SelectedCommandId, INT32)
  STANDIN_UNUSED(get_SelectedCommandId, INT32*)
  STANDIN_UNUSED(GetDeferral, ICoreWebView2Deferral**)

 protected:
  void last_released() override {
    target.reset();
    items.reset();
  }
};

// One script the host ran, and the thread it ran on.
struct RunScript {
  // As UTF-8, converted when the script was run.
  std::string text;
  // The id of the thread that called ExecuteScript, so a test can compare it with the window
  // thread's.
  DWORD thread;
};

// What the capture saw of its window.
struct CaptureView {
  bool visible = false;
  // False when the window's rectangle touches no monitor, as for a window placed off the screen.
  bool on_a_monitor = true;
  // The extended window style as read at the call, for a test to look up single bits in.
  LONG_PTR ex_style = 0;
  RECT client{};
};

class WebView final : public Object<ICoreWebView2_11> {
 public:
  // The interface list is settled here, so `context_menu_event` must be set in the lab before the
  // controller, and with it this web view, is created.
  WebView() : Object(interfaces()), settings(ComPtr<Settings>::adopt(new Settings)) {}

  ComPtr<Settings> settings;
  // Address patterns with their contexts, in the order added. They are recorded and not applied:
  // request() raises its event whatever the address.
  std::vector<std::pair<std::wstring, COREWEBVIEW2_WEB_RESOURCE_CONTEXT>> filters;
  // Scripts the host registered to run before each document's own. They are kept apart from
  // `scripts`, which holds those run at once.
  std::vector<std::wstring> document_scripts;
  std::vector<std::wstring> navigated;
  int reloads = 0;
  // Guards `scripts` alone, because the host may run a script from another thread. The other
  // records have no lock and belong to the window thread.
  std::mutex scripts_mutex;
  std::vector<RunScript> scripts;
  // Empty until the first capture; a later capture replaces it.
  std::optional<CaptureView> captured;
  // One slot for each event the host may subscribe to. Adding a second handler replaces the first,
  // unlike the real runtime, which would call both.
  ComPtr<ICoreWebView2WebResourceRequestedEventHandler> on_resource;
  ComPtr<ICoreWebView2WebMessageReceivedEventHandler> on_message;
  ComPtr<ICoreWebView2NavigationStartingEventHandler> on_navigation;
  ComPtr<ICoreWebView2NewWindowRequestedEventHandler> on_new_window;
  ComPtr<ICoreWebView2ProcessFailedEventHandler> on_process_failed;
  ComPtr<ICoreWebView2ContextMenuRequestedEventHandler> on_context_menu;

  // The runtime's events, delivered through the queue; each returns its
  // arguments after the host's handler has run.
  ComPtr<ResourceArgs> request(const std::wstring& uri);
  // Returns nothing, as does process_failed: their arguments have no setter through which the host
  // could leave an answer.
  void message(const std::wstring& source, const std::wstring& text);
  ComPtr<NavigationArgs> navigation(const std::wstring& uri);
  ComPtr<NewWindowArgs> new_window();
  void process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);
  ComPtr<ContextMenuArgs> context_menu(bool editable, const std::vector<std::wstring>& items);
  std::vector<RunScript> scripts_run();

  // The handlers usually hold the host, and the host holds this web view, so keeping them would
  // leave a cycle in which no count reaches zero. Controller::Close breaks it; last_released calls
  // this again, which does no harm on empty slots. Events raised afterwards find no handler and
  // pass without effect.
  void drop_handlers() {
    on_resource.reset();
    on_message.reset();
    on_navigation.reset();
    on_new_window.reset();
    on_process_failed.reset();
    on_context_menu.reset();
  }

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override {
    settings->AddRef();
    *out = settings.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    // Logged before the result is returned, so the log also shows a refused navigation, and its
    // place among "environment", "controller" and "background".
    current_lab->log.push_back("navigate " + narrow_of(uri));
    navigated.emplace_back(uri);
    return current_lab->navigate_result;
  }
  // A completion handler would be left waiting for ever, since nothing here calls one; passing one
  // is therefore reported as a test failure, though the script is still recorded.
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
    if (handler != nullptr) ADD_FAILURE() << "no completion expected";
    document_scripts.emplace_back(script);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                          ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
    if (handler != nullptr) ADD_FAILURE() << "no completion expected";
    // Held for the append, so calls from several threads cannot damage the list and scripts_run()
    // sees whole entries.
    std::lock_guard lock(scripts_mutex);
    scripts.push_back({narrow_of(script), GetCurrentThreadId()});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(const LPCWSTR uri,
                                                          const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    filters.emplace_back(uri, context);
    return S_OK;
  }
  // Counts the call and loads nothing: `navigated` and `log` stay as they were.
  HRESULT STDMETHODCALLTYPE Reload() override {
    ++reloads;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT format, IStream* stream,
                                           ICoreWebView2CapturePreviewCompletedHandler* handler) override;

// Makes the add_ method for one event: it stores the handler in its slot and gives out the next
// token. The matching remove_ methods are all refused, so a host lets go of its handlers through
// Controller::Close.
#define STANDIN_EVENT(name, Handler, member)                                                       \
  HRESULT STDMETHODCALLTYPE add_##name(Handler* handler, EventRegistrationToken* token) override { \
    member = ComPtr<Handler>::share(handler);                                                      \
    token->value = ++tokens_;                                                                      \
    return S_OK;                                                                                   \
  }
  // Each line ties an event to its slot; the methods that raise events use the slot, so a wrong
  // pairing would not compile unless the handler types were the same.
  STANDIN_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler, on_resource)
  STANDIN_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler, on_message)
  STANDIN_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler, on_navigation)
  STANDIN_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler, on_new_window)
  STANDIN_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler, on_process_failed)
  STANDIN_EVENT(ContextMenuRequested, ICoreWebView2ContextMenuRequestedEventHandler, on_context_menu)
#undef STANDIN_EVENT

  STANDIN_UNUSED(get_Source, LPWSTR*)
  STANDIN_UNUSED(NavigateToString, LPCWSTR)
  STANDIN_UNUSED(remove_NavigationStarting, EventRegistrationToken)
  STANDIN_UNUSED(add_ContentLoading, ICoreWebView2ContentLoadingEventHandler*, EventRegistrationToken*)
  STANDIN_UNUSED(remove_ContentLoading, EventRegistrationToken)
  STANDIN_UNUSED(add_SourceChanged, ICoreWebView2SourceChangedEventHandler*, EventRegistrationToken*)
  STANDIN_UNUSED(remove_SourceChanged, EventRegistrationToken)
  STANDIN_UNUSED(add_HistoryChanged, ICoreWebView2HistoryChangedEventHandler*, EventRegistrationToken*)
  STANDIN_UNUSED(remove_HistoryChanged, EventRegistrationToken)
  STANDIN_UNUSED(add_NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler*, EventRegistrationToken*)
  STANDIN_UNUSED(remove_NavigationCompleted, EventRegistrationToken)
  STANDIN_UNUSED(add_FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler*, EventRegistrationToken*)
  STANDIN_UNUSED(remove_FrameNavigationStarting, EventRegistrationToken)
  STANDIN_UNUSED(add_FrameNavigationCompleted, ICoreWebView2NavigationCompletedEventHandler*, EventRegistrationToken*)
  STANDIN_UNUSED(remove_FrameNavigationCompleted, EventRegistrationToken)
  STANDIN_UNUSED(add_ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler*, EventRegistrationToken*)
  STANDIN_UNUSED(remove_ScriptDialogOpening, EventRegistrationToken)
  STANDIN_UNUSED(add_PermissionRequested, ICoreWebView2PermissionRequestedEventHandler*, EventRegistrationToken*)
  STANDIN_UNUSED(remove_PermissionRequested, EventRegistrationToken)
  STANDIN_UNUSED(remove_ProcessFailed, EventRegistrationToken)
  STANDIN_UNUSED(RemoveScriptToExecuteOnDocumentCreated, LPCWSTR)
  STANDIN_UNUSED(PostWebMessageAsJson, LPCWSTR)
  STANDIN_UNUSED(PostWebMessageAsString, LPCWSTR)
  STANDIN_UNUSED(remove_WebMessageReceived, EventRegistrationToken)
  STANDIN_UNUSED(CallDevToolsProtocolMethod, LPCWSTR, LPCWSTR, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*)
  STANDIN_UNUSED(get_BrowserProcessId, UINT32*)
  STANDIN_UNUSED(get_CanGoBack, BOOL*)
  STANDIN_UNUSED(get_CanGoForward, BOOL*)
  STANDIN_UNUSED(GoBack)
  STANDIN_UNUSED(GoForward)
  STANDIN_UNUSED(GetDevToolsProtocolEventReceiver, LPCWSTR, ICoreWebView2DevToolsProtocolEventReceiver**)
  STANDIN_UNUSED(Stop)
  STANDIN_UNUSED(remove_NewWindowRequested, EventRegistrationToken)
  STANDIN_UNUSED(add_DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler*, EventRegistrationToken*)
  STANDIN_UNUSED(remove_DocumentTitleChanged, EventRegistrationToken)
  STANDIN_UNUSED(get_DocumentTitle, LPWSTR*)
  STANDIN_UNUSED(AddHostObjectToScript, LPCWSTR, VARIANT*)
  STANDIN_UNUSED(RemoveHostObjectFromScript, LPCWSTR)
  STANDIN_UNUSED(OpenDevToolsWindow)
  STANDIN_UNUSED(add_ContainsFullScreenElementChanged, ICoreWebView2ContainsFullScreenElementChangedEventHandler*,
                 EventRegistrationToken*)
  STANDIN_UNUSED(remove_ContainsFullScreenElementChanged, EventRegistrationToken)
  STANDIN_UNUSED(get_ContainsFullScreenElement, BOOL*)
  STANDIN_UNUSED(remove_WebResourceRequested, EventRegistrationToken)
  STANDIN_UNUSED(RemoveWebResourceRequestedFilter, const LPCWSTR, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT)
  STANDIN_UNUSED(add_WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler*, EventRegistrationToken*)
  STANDIN_UNUSED(remove_WindowCloseRequested, EventRegistrationToken)
  // Later versions of the web view, up to the one with the context menu.
  STANDIN_UNUSED(add_WebResourceResponseReceived, ICoreWebView2WebResourceResponseReceivedEventHandler*,
                 EventRegistrationToken*)
  STANDIN_UNUSED(remove_WebResourceResponseReceived, EventRegistrationToken)
  STANDIN_UNUSED(NavigateWithWebResourceRequest, ICoreWebView2WebResourceRequest*)
  STANDIN_UNUSED(add_DOMContentLoaded, ICoreWebView2DOMContentLoadedEventHandler*, EventRegistrationToken*)
  STANDIN_UNUSED(remove_DOMContentLoaded, EventRegistrationToken)
  STANDIN_UNUSED(get_CookieManager, ICoreWebView2CookieManager**)
  STANDIN_UNUSED(get_Environment, ICoreWebView2Environment**)
  STANDIN_UNUSED(TrySuspend, ICoreWebView2TrySuspendCompletedHandler*)
  STANDIN_UNUSED(Resume)
  STANDIN_UNUSED(get_IsSuspended, BOOL*)
  STANDIN_UNUSED(SetVirtualHostNameToFolderMapping, LPCWSTR, LPCWSTR, COREWEBVIEW2_HOST_RESOURCE_ACCESS_KIND)
  STANDIN_UNUSED(ClearVirtualHostNameToFolderMapping, LPCWSTR)
  STANDIN_UNUSED(add_FrameCreated, ICoreWebView2FrameCreatedEventHandler*, EventRegistrationToken*)
  STANDIN_UNUSED(remove_FrameCreated, EventRegistrationToken)
  STANDIN_UNUSED(add_DownloadStarting, ICoreWebView2DownloadStartingEventHandler*, EventRegistrationToken*)
  STANDIN_UNUSED(remove_DownloadStarting, EventRegistrationToken)
  STANDIN_UNUSED(add_ClientCertificateRequested, ICoreWebView2ClientCertificateRequestedEventHandler*,
                 EventRegistrationToken*)
  STANDIN_UNUSED(remove_ClientCertificateRequested, EventRegistrationToken)
  STANDIN_UNUSED(OpenTaskManagerWindow)
  STANDIN_UNUSED(PrintToPdf, LPCWSTR, ICoreWebView2PrintSettings*, ICoreWebView2PrintToPdfCompletedHandler*)
  STANDIN_UNUSED(add_IsMutedChanged, ICoreWebView2IsMutedChangedEventHandler*, EventRegistrationToken*)
  STANDIN_UNUSED(remove_IsMutedChanged, EventRegistrationToken)
  STANDIN_UNUSED(get_IsMuted, BOOL*)
  STANDIN_UNUSED(put_IsMuted, BOOL)
  STANDIN_UNUSED(add_IsDocumentPlayingAudioChanged, ICoreWebView2IsDocumentPlayingAudioChangedEventHandler*,
                 EventRegistrationToken*)
  STANDIN_UNUSED(remove_IsDocumentPlayingAudioChanged, EventRegistrationToken)
  STANDIN_UNUSED(get_IsDocumentPlayingAudio, BOOL*)
  STANDIN_UNUSED(add_IsDefaultDownloadDialogOpenChanged, ICoreWebView2IsDefaultDownloadDialogOpenChangedEventHandler*,
                 EventRegistrationToken*)
  STANDIN_UNUSED(remove_IsDefaultDownloadDialogOpenChanged, EventRegistrationToken)
  STANDIN_UNUSED(get_IsDefaultDownloadDialogOpen, BOOL*)
  STANDIN_UNUSED(OpenDefaultDownloadDialog)
  STANDIN_UNUSED(CloseDefaultDownloadDialog)
  STANDIN_UNUSED(get_DefaultDownloadDialogCornerAlignment, COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT*)
  STANDIN_UNUSED(put_DefaultDownloadDialogCornerAlignment, COREWEBVIEW2_DEFAULT_DOWNLOAD_DIALOG_CORNER_ALIGNMENT)
  STANDIN_UNUSED(get_DefaultDownloadDialogMargin, POINT*)
  STANDIN_UNUSED(put_DefaultDownloadDialogMargin, POINT)
  STANDIN_UNUSED(add_BasicAuthenticationRequested, ICoreWebView2BasicAuthenticationRequestedEventHandler*,
                 EventRegistrationToken*)
  STANDIN_UNUSED(remove_BasicAuthenticationRequested, EventRegistrationToken)
  STANDIN_UNUSED(remove_ContextMenuRequested, EventRegistrationToken)
  STANDIN_UNUSED(CallDevToolsProtocolMethodForSession, LPCWSTR, LPCWSTR, LPCWSTR,
                 ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*)

 protected:
  void last_released() override {
    drop_handlers();
    settings.reset();
  }

 private:
  // With `context_menu_event` off, just the first interface is admitted. Asking for
  // ICoreWebView2_11 then gives E_NOINTERFACE, and the host has to manage without the context-menu
  // event. With it on, or with no lab, all eleven are answered.
  static std::vector<IID> interfaces() {
    if (current_lab != nullptr && !current_lab->context_menu_event) return {IID_ICoreWebView2};
    return {IID_ICoreWebView2,   IID_ICoreWebView2_2,  IID_ICoreWebView2_3, IID_ICoreWebView2_4,
            IID_ICoreWebView2_5, IID_ICoreWebView2_6,  IID_ICoreWebView2_7, IID_ICoreWebView2_8,
            IID_ICoreWebView2_9, IID_ICoreWebView2_10, IID_ICoreWebView2_11};
  }
  // Raised before use, so the first token is 1 and 0 is not given out.
  INT64 tokens_ = 0;
};

class Controller final : public Object<ICoreWebView2Controller2> {
 public:
  // The web view is created along with its controller, which owns the first reference to it; the
  // host obtains its own through get_CoreWebView2.
  explicit Controller(HWND parent)
      : Object({IID_ICoreWebView2Controller, IID_ICoreWebView2Controller2}),
        parent(parent),
        webview(ComPtr<WebView>::adopt(new WebView)) {}

  HWND parent;
  ComPtr<WebView> webview;
  RECT bounds{};
  // Each put_IsVisible, with whether the parent window was visible then.
  std::vector<std::pair<BOOL, bool>> visibility;
  // The reasons in the order given; the focus itself does not move.
  std::vector<COREWEBVIEW2_MOVE_FOCUS_REASON> focus_moves;
  int position_notices = 0;
  // Empty until the host sets a colour, so a test can tell an unset background from one set to all
  // zeros.
  std::optional<COREWEBVIEW2_COLOR> background;
  bool closed = false;
  ComPtr<ICoreWebView2AcceleratorKeyPressedEventHandler> on_key;

  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    // The parent's state is taken at the moment of the call, so a test can check whether the web
    // view was shown before or after its window.
    visibility.emplace_back(visible, IsWindowVisible(parent) != FALSE);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* out) override {
    *out = visibility.empty() ? FALSE : visibility.back().first;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT value) override {
    bounds = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* out) override {
    *out = bounds;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
    focus_moves.push_back(reason);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
    // Counted only: the host reports each move of its window, and a test compares the number.
    ++position_notices;
    return S_OK;
  }
  // Drops the key handler and the web view's handlers, but not the web view itself, which stays
  // until the last release. The check on `webview` covers a call made after that release, when it
  // is already empty. Calling Close twice does no harm.
  HRESULT STDMETHODCALLTYPE Close() override {
    closed = true;
    on_key.reset();
    if (webview) webview->drop_handlers();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override {
    webview->AddRef();
    *out = webview.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) override {
    // Logged so that a test can check the order, for example that the background was set before
    // the first "navigate" entry.
    current_lab->log.push_back("background");
    background = value;
    return S_OK;
  }
  STANDIN_UNUSED(get_DefaultBackgroundColor, COREWEBVIEW2_COLOR*)
  STANDIN_UNUSED(get_ZoomFactor, double*)
  STANDIN_UNUSED(put_ZoomFactor, double)
  STANDIN_UNUSED(add_ZoomFactorChanged, ICoreWebView2ZoomFactorChangedEventHandler*, EventRegistrationToken*)
  STANDIN_UNUSED(remove_ZoomFactorChanged, EventRegistrationToken)
  STANDIN_UNUSED(SetBoundsAndZoomFactor, RECT, double)
  STANDIN_UNUSED(add_MoveFocusRequested, ICoreWebView2MoveFocusRequestedEventHandler*, EventRegistrationToken*)
  STANDIN_UNUSED(remove_MoveFocusRequested, EventRegistrationToken)
  STANDIN_UNUSED(add_GotFocus, ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*)
  STANDIN_UNUSED(remove_GotFocus, EventRegistrationToken)
  STANDIN_UNUSED(add_LostFocus, ICoreWebView2FocusChangedEventHandler*, EventRegistrationToken*)
  STANDIN_UNUSED(remove_LostFocus, EventRegistrationToken)
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                                                      EventRegistrationToken* token) override {
    // Held until Close or the last release, since removing it by token is refused. A second
    // handler would replace this one.
    on_key = ComPtr<ICoreWebView2AcceleratorKeyPressedEventHandler>::share(handler);
    // A constant is enough, as this is the one event of the controller that can be subscribed to.
    token->value = 1;
    return S_OK;
  }
  STANDIN_UNUSED(remove_AcceleratorKeyPressed, EventRegistrationToken)
  STANDIN_UNUSED(get_ParentWindow, HWND*)
  STANDIN_UNUSED(put_ParentWindow, HWND)

 protected:
  // Does what Close does for the key handler and then lets the web view go, so a host that
  // releases without closing still leaves no handler behind once the web view's own last reference
  // is gone.
  void last_released() override {
    on_key.reset();
    webview.reset();
  }
};

// A key the web view would hand to the host before the page sees it.
class KeyPressedArgs final : public Object<ICoreWebView2AcceleratorKeyPressedEventArgs> {
 public:
  // Kind and key are given separately, so a test can send a press, a release or a system key with
  // any virtual key code.
  KeyPressedArgs(COREWEBVIEW2_KEY_EVENT_KIND kind, UINT key)
      : Object({IID_ICoreWebView2AcceleratorKeyPressedEventArgs}), kind(kind), key(key) {}
  COREWEBVIEW2_KEY_EVENT_KIND kind;
  UINT key;
  // Set by the host to keep the key from the page; still FALSE after the handler if the host let
  // it through.
  BOOL handled = FALSE;

  HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* out) override {
    *out = kind;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* out) override {
    *out = key;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* out) override {
    *out = handled;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value;
    return S_OK;
  }
  // The host cannot ask for the repeat count or scan code; it has to decide by kind and key, and
  // by whatever it reads from the keyboard itself.
  STANDIN_UNUSED(get_KeyEventLParam, INT*)
  STANDIN_UNUSED(get_PhysicalKeyStatus, COREWEBVIEW2_PHYSICAL_KEY_STATUS*)
};

// Holds no state and no other object, so it needs no last_released of its own; what it is asked
// for is recorded in the current lab.
class Environment final : public Object<ICoreWebView2Environment> {
 public:
  Environment() : Object({IID_ICoreWebView2Environment}) {}

  // Answers later through the queue, or at once with `controller_call` if that is a failure.
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
  // The new response's first reference passes to the caller, so no AddRef is needed. Reason and
  // headers are turned into strings and must not be null; the content may be, for an answer
  // without a body.
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** out) override {
    *out = new Response(content, status, reason, headers);
    return S_OK;
  }
  STANDIN_UNUSED(get_BrowserVersionString, LPWSTR*)
  STANDIN_UNUSED(add_NewBrowserVersionAvailable, ICoreWebView2NewBrowserVersionAvailableEventHandler*,
                 EventRegistrationToken*)
  STANDIN_UNUSED(remove_NewBrowserVersionAvailable, EventRegistrationToken)
};

}  // namespace standin
