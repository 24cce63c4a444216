// The Linux web view host on GTK: a WebKitWebView in the window of linux.window.cpp.
// The page files come from the program itself through the page scheme
// (linux.page_serving.cpp); the page bridge is a script message handler plus
// scripts run in the page, always on the GTK thread; the folder chooser is
// linux.folder_picker.cpp, the screenshot run's capture linux.capture.cpp.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <csignal>
#include <functional>
#include <memory>

#include "platform/linux/linux.capture.h"
#include "platform/linux/linux.folder_picker.h"
#include "platform/linux/linux.gobject_handle.h"
#include "platform/linux/linux.gtk_thread.h"
#include "platform/linux/linux.page_keys.h"
#include "platform/linux/linux.page_serving.h"
#include "platform/linux/linux.window.h"
#include "platform/page/page_bridge.h"
#include "platform/page/page_files.h"
#include "platform/page/page_messages.h"
#include "platform/web_view_host.h"

namespace installer::platform {
namespace {

// Boxed WebKit types released by their own unref functions.
struct UserScriptTraits {
  using Value = WebKitUserScript*;
  static WebKitUserScript* invalid() { return nullptr; }
  static bool is_valid(WebKitUserScript* script) { return script != nullptr; }
  static void close(WebKitUserScript* script) { webkit_user_script_unref(script); }
};
struct ApplicationInfoTraits {
  using Value = WebKitApplicationInfo*;
  static WebKitApplicationInfo* invalid() { return nullptr; }
  static bool is_valid(WebKitApplicationInfo* info) { return info != nullptr; }
  static void close(WebKitApplicationInfo* info) { webkit_application_info_unref(info); }
};

class GtkHost;

// Everything that outlives a call from a worker thread: the view may be
// gone by the time an answer arrives, so answers check `alive` first.
struct PageLink {
  WebKitWebView* view = nullptr;  // touched on the GTK thread only
  // True from the end of create_window until the window is destroyed or the loop ends; a script
  // that arrives outside that span is dropped without an error.
  bool alive = false;
  void run_script(const std::string& script) {
    if (!alive || view == nullptr) return;
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
};

class GtkEvents final : public EventSink {
 public:
  explicit GtkEvents(std::shared_ptr<PageLink> link) : link_(std::move(link)) {}
  void emit(std::string_view event, const installer::Json& payload) override {
    // The script text is built on the calling thread, while `payload` is still valid, and the
    // closure owns its copy and a share of the link. It can therefore run after the emitting call
    // has returned, or even after the host is gone.
    on_gtk_thread([link = link_, script = event_script(event, payload)] { link->run_script(script); });
  }

 private:
  std::shared_ptr<PageLink> link_;
};

// A log-out, a shut-down or Ctrl+C (SIGTERM, SIGHUP, SIGINT) while the
// loop runs closes the window, whatever runs, so that the run ends as
// after a close and its own clean-up (the unpacked folder, the tasks)
// still happens; the status then tells the signal, as shells do (128 +
// its number).
class EndingSignals {
 public:
  explicit EndingSignals(std::function<void()> close) : close_(std::move(close)) {
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
      slots_[i] = {this, kSignals[i]};
      sources_[i] = g_unix_signal_add(kSignals[i], &EndingSignals::end, &slots_[i]);
    }
  }
  // The slots point back to this object and GLib holds pointers to the slots, so a copy would
  // leave both aimed at the original.
  EndingSignals(const EndingSignals&) = delete;
  EndingSignals& operator=(const EndingSignals&) = delete;
  ~EndingSignals() {
    for (guint source : sources_) {
      if (source != 0) g_source_remove(source);
    }
  }
  int received() const { return received_; }

 private:
  struct Slot {
    EndingSignals* owner = nullptr;
    int signal = 0;
  };
  static constexpr std::array<int, 3> kSignals = {SIGTERM, SIGHUP, SIGINT};

  // GLib calls this from the main loop, not in signal context, so it may destroy widgets. The
  // first signal alone is recorded and closes the window: SIGTERM followed by SIGINT still ends
  // with 128 + 15 = 143.
  static gboolean end(gpointer data) {
    auto* slot = static_cast<Slot*>(data);
    if (slot->owner->received_ == 0) {
      slot->owner->received_ = slot->signal;
      slot->owner->close_();
    }
    // Keeps the source installed: a repeated signal does not kill the process, and the destructor
    // still has a valid id to remove.
    return G_SOURCE_CONTINUE;
  }

  std::function<void()> close_;
  std::array<Slot, 3> slots_{};
  std::array<guint, 3> sources_{};
  int received_ = 0;
};

// Runs one window from creation to exit status: create_window builds the web context, the view and
// the window, finish_setup gets the window before the loop starts, and gtk_main then serves page
// messages and window events until the window is destroyed. GTK and WebKit callbacks hold a raw
// pointer to this object, so it must stay in place and outlive them.
class GtkHost final : public WebViewHost {
 public:
  explicit GtkHost(bool automation)
      : automation_(automation),
        link_(std::make_shared<PageLink>()),
        events_(link_),
        picker_(window_.slot()),
        capture_(&view_) {}
  ~GtkHost() override = default;

  EventSink& events() override { return events_; }
  FolderPicker& folder_picker() override { return picker_; }
  ScreenCapture* screen_capture() override { return &capture_; }

  int run(const WindowSettings& window, WebViewHostHandlers handlers) override {
    handlers_ = std::move(handlers);
    if (auto created = create_window(window); !created) {
      g_printerr("%s\n", created.error().c_str());
      return 1;
    }
    if (auto finished = handlers_.finish_setup(window_); !finished) {
      g_printerr("%s\n", finished.error().c_str());
      return 1;
    }
    // Installed after setup, so until this point the signals keep their earlier handling. close()
    // destroys the window without asking the close veto, and the destroyed handler then quits the
    // loop.
    const EndingSignals ending([this] { (void)window_.close(); });
    gtk_main();
    // Repeats what the destroyed handler does, for a loop that ended some other way; from here on
    // late answers are dropped.
    link_->alive = false;
    picker_.close();
    // A signal outranks the capture's own code; SIGINT gives 128 + 2 = 130. With neither, the
    // status is 0.
    if (ending.received() != 0) return 128 + ending.received();
    return capture_.exit_code().value_or(0);
  }

 private:
  std::expected<void, std::string> create_window(const WindowSettings& window) {
    if (window.data_folder) {
      // The context takes its own reference to the data manager, so the local handle may let go at
      // the end of the block. Data and cache share the one folder.
      const GObjectHandle<WebKitWebsiteDataManager> data(
          webkit_website_data_manager_new("base-data-directory", window.data_folder->c_str(), "base-cache-directory",
                                          window.data_folder->c_str(), nullptr));
      context_.reset(webkit_web_context_new_with_website_data_manager(data.get()));
    } else {
      context_.reset(webkit_web_context_new());
    }
    WebKitWebContext* context = context_.get();
    register_page_scheme(context);
    if (automation_) {
      webkit_web_context_set_automation_allowed(context, TRUE);
      g_signal_connect(context, "automation-started", G_CALLBACK(&GtkHost::automation_started), this);
    }

    const GObjectHandle<WebKitUserContentManager> content(webkit_user_content_manager_new());
    const std::string bridge = bridge_script("window.webkit.messageHandlers.installer.postMessage");
    // Injected before the page's own scripts run, so they find the bridge ready; frames inside the
    // page do not get it.
    const NativeHandle<UserScriptTraits> script(
        webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content.get(), script.get());
    // Connected before the handler name is registered, so no message can come in unheard.
    g_signal_connect(content.get(), "script-message-received::installer", G_CALLBACK(&GtkHost::page_message), this);
    webkit_user_content_manager_register_script_message_handler(content.get(), "installer");

    // The new view's reference is floating and is taken over by the window when it adds the view,
    // so view_ is borrowed and must not be released here. WebKit accepts the automation flag at
    // construction only.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                         content.get(), "is-controlled-by-automation", automation_ ? TRUE : FALSE,
                                         nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkHost::decide_policy), nullptr);
    g_signal_connect(view_, "context-menu", G_CALLBACK(&on_page_context_menu), nullptr);

    // The second callback runs on destruction: it cuts the link so that no later script touches
    // the dead view, then ends gtk_main in run.
    window_.create(window, GTK_WIDGET(view_),
                   {[this](WindowEvent event) { return handlers_.on_window_event(event, window_); },
                    [this] {
                      link_->alive = false;
                      link_->view = nullptr;
                      gtk_main_quit();
                    }});
    if (window.offscreen) capture_.arm_time_limit(capture_time_limit_from_environment());

    // The link opens before the load starts, so the page's first messages can already be answered.
    link_->view = view_;
    link_->alive = true;
    const std::string uri = std::string(kPageOrigin) + window.page_address;
    webkit_web_view_load_uri(view_, uri.c_str());
    return {};
  }

  // Navigation stays on the page's own origin; nothing else is loaded.
  static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    // The two remaining types, navigation and new window, both carry a navigation decision, so the
    // cast holds.
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const gchar* uri = webkit_uri_request_get_uri(request);
    // A request for a new window is refused even for the page's own origin, since only the
    // navigation type passes.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri != nullptr && g_str_has_prefix(uri, kPageOrigin)) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }

  static void page_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self_ptr) {
    auto* self = static_cast<GtkHost*>(self_ptr);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    const GCharHandle text(jsc_value_to_string(value));
    // The answer callback holds the link rather than the host, so it may be called after the
    // window is gone; the script then finds `alive` false.
    PageMessageTargets targets{&self->handlers_, &self->window_,
                               [link = self->link_](std::string script) {
                                 on_gtk_thread([link, script = std::move(script)] { link->run_script(script); });
                               },
                               [self] { self->window_.start_dragging(); }};
    route_page_message(text.get(), targets);
  }

  // A WebDriver session drives the one web view of the shell.
  static void automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self_ptr) {
    auto* self = static_cast<GtkHost*>(self_ptr);
    const NativeHandle<ApplicationInfoTraits> info(webkit_application_info_new());
    webkit_application_info_set_name(info.get(), "lumetra-installer");
    webkit_application_info_set_version(info.get(), 0, 1, 0);
    webkit_automation_session_set_application_info(session, info.get());
    g_signal_connect(
        session, "create-web-view",
        G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) { return static_cast<GtkHost*>(data)->view_; }), self);
  }

  bool automation_;
  // Declaration order matters: events_ copies link_, and picker_ is given window_'s slot, so link_
  // and window_ come first.
  std::shared_ptr<PageLink> link_;
  GtkEvents events_;
  GtkShellWindow window_;
  GtkFolderPicker picker_;
  GtkPageCapture capture_;
  WebKitWebView* view_ = nullptr;
  GObjectHandle<WebKitWebContext> context_;
  WebViewHostHandlers handlers_;
};

}  // namespace

// gtk_init_check reports a missing display, where gtk_init would end the process, so the caller
// gets the error as text.
std::expected<std::unique_ptr<WebViewHost>, std::string> create_web_view_host(const HostOptions& options) {
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = gdk_get_display_arg_name();
    return std::unexpected(std::string("cannot open display ") + (display ? display : "(no DISPLAY set)"));
  }
  return std::make_unique<GtkHost>(options.automation);
}

// No elevated restart on Linux: nothing to hand on.
std::optional<std::string> data_folder_for_elevated_copy() { return std::nullopt; }

}  // namespace installer::platform
