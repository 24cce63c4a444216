// The window "main" through GTK.
#include "platform/linux/linux.window.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "platform/linux/linux.gobject_handle.h"
#include "platform/linux/linux.page_keys.h"
#include "platform/page/page_files.h"

namespace installer::platform {

// Must run before the other window operations, which use window_ unchecked except for
// bring_to_front. The handlers are stored first because realizing or showing the window below can
// already emit signals.
void GtkShellWindow::create(const WindowSettings& settings, GtkWidget* content, Handlers handlers) {
  handlers_ = std::move(handlers);
  content_ = content;
  // An offscreen window lays out and paints the page like a shown one but
  // never reaches the screen.
  window_ = GTK_WINDOW(settings.offscreen ? gtk_offscreen_window_new() : gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, settings.title.c_str());
  gtk_widget_set_name(GTK_WIDGET(window_), settings.label.c_str());
  gtk_window_set_role(window_, settings.label.c_str());
  gtk_window_set_decorated(window_, FALSE);
  gtk_window_set_resizable(window_, FALSE);
  gtk_window_set_type_hint(window_, GDK_WINDOW_TYPE_HINT_NORMAL);
  set_icon();
  const int width = static_cast<int>(std::lround(settings.size.width));
  const int height = static_cast<int>(std::lround(settings.size.height));
  // A window that cannot be resized takes its size from its child's request, so the size is set on
  // the content; content_size and center later read the same request back.
  gtk_widget_set_size_request(content_, width, height);
  gtk_container_add(GTK_CONTAINER(window_), content_);
  g_signal_connect(window_, "delete-event", G_CALLBACK(&GtkShellWindow::delete_event), this);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(&on_page_key_press), nullptr);
  g_signal_connect(window_, "destroy", G_CALLBACK(&GtkShellWindow::destroyed), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(&GtkShellWindow::configured), this);
  g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(&GtkShellWindow::scale_changed), this);
  // Realizing creates the GDK window without showing it, which lets own_monitor ask where it
  // stands before show().
  gtk_widget_realize(GTK_WIDGET(window_));
  alive_ = true;
  if (settings.offscreen) gtk_widget_show_all(GTK_WIDGET(window_));
}

std::expected<std::optional<MonitorInfo>, std::string> GtkShellWindow::current_monitor() {
  GdkMonitor* monitor = own_monitor();
  if (monitor == nullptr) return std::nullopt;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  // The work area comes in logical pixels and is reported in physical ones: 1920 x 1040 at scale 2
  // becomes 3840 x 2080.
  return MonitorInfo{static_cast<double>(area.width) * scale, static_cast<double>(area.height) * scale,
                     static_cast<double>(scale)};
}

std::expected<PhysicalSize, std::string> GtkShellWindow::content_size() {
  int width = 0, height = 0;
  // Reads the requested size, not the allocated one, so the answer holds before the window is
  // shown. An unset request reads as -1 and counts as 0.
  gtk_widget_get_size_request(content_, &width, &height);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  return PhysicalSize{static_cast<std::uint32_t>(std::max(width, 0) * scale),
                      static_cast<std::uint32_t>(std::max(height, 0) * scale)};
}

std::expected<void, std::string> GtkShellWindow::set_content_size(PhysicalSize size) {
  const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_)));
  // Physical to logical, rounding down: 1001 at scale 2 gives 500, which content_size then reports
  // as 1000. The cap of 1048576 keeps the value well inside int, and a scale of at least 1 keeps
  // the division defined.
  const int width = static_cast<int>(std::min<std::uint32_t>(size.width / scale, 1u << 20));
  const int height = static_cast<int>(std::min<std::uint32_t>(size.height / scale, 1u << 20));
  gtk_widget_set_size_request(content_, width, height);
  gtk_window_resize(window_, width, height);
  return {};
}

std::expected<void, std::string> GtkShellWindow::center() {
  gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  GdkMonitor* monitor = own_monitor();
  if (monitor == nullptr) return {};
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0, height = 0;
  gtk_widget_get_size_request(content_, &width, &height);
  // Centred in the work area: a width of 960 in 1920 from x = 0 gives 480. A width of 2400 would
  // give -240; the 0 keeps the left and top edges on the area instead.
  gtk_window_move(window_, area.x + std::max(0, (area.width - width) / 2),
                  area.y + std::max(0, (area.height - height) / 2));
  return {};
}

std::expected<void, std::string> GtkShellWindow::show() {
  gtk_widget_show_all(GTK_WIDGET(window_));
  return {};
}

void GtkShellWindow::bring_to_front() {
  // alive_ is tested first because window_ is not cleared when the window is destroyed. Presenting
  // a hidden window would show it, hence the visibility test.
  if (alive_ && window_ && gtk_widget_get_visible(GTK_WIDGET(window_))) gtk_window_present(window_);
}

std::expected<void, std::string> GtkShellWindow::minimize() {
  gtk_window_iconify(window_);
  return {};
}

// Emits no delete-event, so on_event is not asked; the destroy signal reaches destroyed(), which
// passes the end on through the handlers.
std::expected<void, std::string> GtkShellWindow::close() {
  // Destroyed rather than asked to close: GTK drops a close request while
  // a modal chooser holds the grab, and the caller has already checked
  // that closing is allowed.
  gtk_widget_destroy(GTK_WIDGET(window_));
  return {};
}

void GtkShellWindow::start_dragging() {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return;
  int x = 0, y = 0;
  // No button event is passed in, so the pointer's position on the screen is asked for here.
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window_, GDK_BUTTON_PRIMARY, x, y, gtk_get_current_event_time());
}

// The monitor the window stands on; the display's primary one (or its
// first) while the window is not yet realized.
GdkMonitor* GtkShellWindow::own_monitor() const {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  GdkMonitor* monitor =
      gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window) : gdk_display_get_primary_monitor(display);
  // A display may name no primary monitor. The result is still null when it has no monitor at all,
  // which the callers check.
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  return monitor;
}

void GtkShellWindow::set_icon() {
  const std::string_view png = embedded_program_icon();
  if (png.empty()) return;
  const GObjectHandle<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) return;
  // Decoding ends with the close, so the pixbuf is fetched after it; it belongs to the loader, and
  // the window keeps its own reference. On failure the window goes without this icon.
  if (gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader.get(), nullptr)) {
    if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader.get())) gtk_window_set_icon(window_, icon);
  }
}

gboolean GtkShellWindow::delete_event(GtkWidget*, GdkEvent*, gpointer self_ptr) {
  auto* self = static_cast<GtkShellWindow*>(self_ptr);
  const bool allowed = self->handlers_.on_event(WindowEvent::close_requested);
  return allowed ? FALSE : TRUE;  // TRUE stops the close
}

void GtkShellWindow::destroyed(GtkWidget*, gpointer self_ptr) {
  auto* self = static_cast<GtkShellWindow*>(self_ptr);
  self->alive_ = false;
  self->handlers_.destroyed();
}

gboolean GtkShellWindow::configured(GtkWidget*, GdkEventConfigure* event, gpointer self_ptr) {
  auto* self = static_cast<GtkShellWindow*>(self_ptr);
  if (event->x != self->last_x_ || event->y != self->last_y_) {
    // INT_MIN marks that no position is known yet, so this is read before the overwrite. The first
    // event, say (100, 80), is recorded without a report, a repeat is silent too, and (120, 80)
    // then reports a move.
    const bool first = self->last_x_ == INT_MIN;
    self->last_x_ = event->x;
    self->last_y_ = event->y;
    if (!first) self->handlers_.on_event(WindowEvent::moved);
  }
  return FALSE;
}

void GtkShellWindow::scale_changed(GObject*, GParamSpec*, gpointer self_ptr) {
  static_cast<GtkShellWindow*>(self_ptr)->handlers_.on_event(WindowEvent::scale_changed);
}

}  // namespace installer::platform
