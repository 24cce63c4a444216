// The Linux web view host: an undecorated GtkWindow holding a WebKitWebView.
// The page files come from the program itself through the page scheme
// (gtk.page_scheme.cpp); the page bridge is a script message handler plus
// scripts run in the page, always on the GTK thread; the folder chooser is
// gtk.folder_picker.cpp.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/linux/glib_handle.h"
#include "platform/linux/gtk.capture.h"
#include "platform/linux/gtk.folder_picker.h"
#include "platform/linux/gtk.page_keys.h"
#include "platform/linux/gtk.page_scheme.h"
#include "platform/linux/gtk_thread.h"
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
    on_gtk_thread([link = link_, script = event_script(event, payload)] { link->run_script(script); });
  }

 private:
  std::shared_ptr<PageLink> link_;
};

class GtkHost final : public WebViewHost, public MainWindow, public WindowControl {
 public:
  explicit GtkHost(bool automation)
      : automation_(automation),
        link_(std::make_shared<PageLink>()),
        events_(link_),
        picker_(&window_),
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
    if (auto finished = handlers_.finish_setup(*this); !finished) {
      g_printerr("%s\n", finished.error().c_str());
      return 1;
    }
    gtk_main();
    link_->alive = false;
    picker_.close();
    return capture_.exit_code().value_or(0);
  }

  // installer::MainWindow
  std::expected<std::optional<MonitorInfo>, std::string> current_monitor() override {
    GdkMonitor* monitor = own_monitor();
    if (monitor == nullptr) return std::nullopt;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    return MonitorInfo{static_cast<double>(area.width) * scale, static_cast<double>(area.height) * scale,
                       static_cast<double>(scale)};
  }

  std::expected<PhysicalSize, std::string> content_size() override {
    int width = 0, height = 0;
    gtk_widget_get_size_request(GTK_WIDGET(view_), &width, &height);
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
    return PhysicalSize{static_cast<std::uint32_t>(std::max(width, 0) * scale),
                        static_cast<std::uint32_t>(std::max(height, 0) * scale)};
  }

  std::expected<void, std::string> set_content_size(PhysicalSize size) override {
    const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_)));
    const int width = static_cast<int>(std::min<std::uint32_t>(size.width / scale, 1u << 20));
    const int height = static_cast<int>(std::min<std::uint32_t>(size.height / scale, 1u << 20));
    gtk_widget_set_size_request(GTK_WIDGET(view_), width, height);
    gtk_window_resize(window_, width, height);
    return {};
  }

  std::expected<void, std::string> center() override {
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
    GdkMonitor* monitor = own_monitor();
    if (monitor == nullptr) return {};
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    int width = 0, height = 0;
    gtk_widget_get_size_request(GTK_WIDGET(view_), &width, &height);
    gtk_window_move(window_, area.x + std::max(0, (area.width - width) / 2),
                    area.y + std::max(0, (area.height - height) / 2));
    return {};
  }

  std::expected<void, std::string> show() override {
    gtk_widget_show_all(GTK_WIDGET(window_));
    return {};
  }
  void bring_to_front() override {
    if (link_->alive && window_ && gtk_widget_get_visible(GTK_WIDGET(window_))) gtk_window_present(window_);
  }

  // installer::WindowControl
  std::expected<void, std::string> minimize() override {
    gtk_window_iconify(window_);
    return {};
  }
  std::expected<void, std::string> close() override {
    // Destroyed rather than asked to close: GTK drops a close request while
    // a modal chooser holds the grab, and the caller has already checked
    // that closing is allowed.
    gtk_widget_destroy(GTK_WIDGET(window_));
    return {};
  }

 private:
  // The monitor the window stands on; the display's primary one (or its
  // first) while the window is not yet realized.
  GdkMonitor* own_monitor() const {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
    GdkMonitor* monitor =
        gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window) : gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
    return monitor;
  }

  std::expected<void, std::string> create_window(const WindowSettings& window) {
    if (window.data_folder) {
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
    const NativeHandle<UserScriptTraits> script(
        webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content.get(), script.get());
    g_signal_connect(content.get(), "script-message-received::installer", G_CALLBACK(&GtkHost::page_message), this);
    webkit_user_content_manager_register_script_message_handler(content.get(), "installer");

    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                         content.get(), "is-controlled-by-automation", automation_ ? TRUE : FALSE,
                                         nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkHost::decide_policy), nullptr);
    g_signal_connect(view_, "context-menu", G_CALLBACK(&on_page_context_menu), nullptr);

    // An offscreen window lays out and paints the page like a shown one but
    // never reaches the screen.
    window_ = GTK_WINDOW(window.offscreen ? gtk_offscreen_window_new() : gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window_, window.title.c_str());
    gtk_widget_set_name(GTK_WIDGET(window_), window.label.c_str());
    gtk_window_set_role(window_, window.label.c_str());
    gtk_window_set_decorated(window_, FALSE);
    gtk_window_set_resizable(window_, FALSE);
    gtk_window_set_type_hint(window_, GDK_WINDOW_TYPE_HINT_NORMAL);
    set_icon();
    const int width = static_cast<int>(std::lround(window.size.width));
    const int height = static_cast<int>(std::lround(window.size.height));
    gtk_widget_set_size_request(GTK_WIDGET(view_), width, height);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_signal_connect(window_, "delete-event", G_CALLBACK(&GtkHost::delete_event), this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(&on_page_key_press), nullptr);
    g_signal_connect(window_, "destroy", G_CALLBACK(&GtkHost::destroyed), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(&GtkHost::configured), this);
    g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(&GtkHost::scale_changed), this);
    gtk_widget_realize(GTK_WIDGET(window_));
    if (window.offscreen) {
      gtk_widget_show_all(GTK_WIDGET(window_));
      capture_.arm_time_limit(capture_time_limit_from_environment());
    }

    link_->view = view_;
    link_->alive = true;
    const std::string uri = std::string(kPageOrigin) + window.page_address;
    webkit_web_view_load_uri(view_, uri.c_str());
    return {};
  }

  void set_icon() {
    const std::string_view png = embedded_program_icon();
    if (png.empty()) return;
    const GObjectHandle<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader) return;
    if (gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader.get(), nullptr)) {
      if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader.get())) gtk_window_set_icon(window_, icon);
    }
  }

  // Navigation stays on the page's own origin; nothing else is loaded.
  static gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const gchar* uri = webkit_uri_request_get_uri(request);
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
    PageMessageTargets targets{&self->handlers_, self,
                               [link = self->link_](std::string script) {
                                 on_gtk_thread([link, script = std::move(script)] { link->run_script(script); });
                               },
                               [self] { self->start_dragging(); }};
    route_page_message(text.get(), targets);
  }

  void start_dragging() {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) return;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window_, GDK_BUTTON_PRIMARY, x, y, gtk_get_current_event_time());
  }

  static gboolean delete_event(GtkWidget*, GdkEvent*, gpointer self_ptr) {
    auto* self = static_cast<GtkHost*>(self_ptr);
    const bool allowed = self->handlers_.on_window_event(WindowEvent::close_requested, *self);
    return allowed ? FALSE : TRUE;  // TRUE stops the close
  }

  static void destroyed(GtkWidget*, gpointer self_ptr) {
    auto* self = static_cast<GtkHost*>(self_ptr);
    self->link_->alive = false;
    self->link_->view = nullptr;
    gtk_main_quit();
  }

  static gboolean configured(GtkWidget*, GdkEventConfigure* event, gpointer self_ptr) {
    auto* self = static_cast<GtkHost*>(self_ptr);
    if (event->x != self->last_x_ || event->y != self->last_y_) {
      const bool first = self->last_x_ == INT32_MIN;
      self->last_x_ = event->x;
      self->last_y_ = event->y;
      if (!first) self->handlers_.on_window_event(WindowEvent::moved, *self);
    }
    return FALSE;
  }

  static void scale_changed(GObject*, GParamSpec*, gpointer self_ptr) {
    auto* self = static_cast<GtkHost*>(self_ptr);
    self->handlers_.on_window_event(WindowEvent::scale_changed, *self);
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
  std::shared_ptr<PageLink> link_;
  GtkEvents events_;
  GtkWindow* window_ = nullptr;
  GtkFolderPicker picker_;
  GtkPageCapture capture_;
  WebKitWebView* view_ = nullptr;
  GObjectHandle<WebKitWebContext> context_;
  WebViewHostHandlers handlers_;
  int last_x_ = INT32_MIN;
  int last_y_ = INT32_MIN;
};

}  // namespace

std::expected<std::unique_ptr<WebViewHost>, std::string> create_web_view_host(const HostOptions& options) {
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = gdk_get_display_arg_name();
    return std::unexpected(std::string("cannot open display ") + (display ? display : "(no DISPLAY set)"));
  }
  return std::make_unique<GtkHost>(options.automation);
}

}  // namespace installer::platform
