// The window "main" on GTK: an undecorated, fixed-size GtkWindow around the
// web view, offscreen for screenshot runs, with the window rules' sizes and
// monitor, the close veto, moves and scale changes reported to the shell.
#pragma once

#include <gtk/gtk.h>

#include <climits>
#include <functional>

#include "platform/main_window.h"
#include "platform/web_view_host.h"

namespace installer::platform {

class GtkShellWindow final : public MainWindow, public WindowControl {
 public:
  struct Handlers {
    // Returns false to veto a close request.
    std::function<bool(WindowEvent)> on_event;
    // The window is gone; the event loop should end.
    std::function<void()> destroyed;
  };

  // Makes the window (hidden, realized) around `content`, sized as `settings` asks.
  void create(const WindowSettings& settings, GtkWidget* content, Handlers handlers);

  // The window once created; the slot may be read before then (nullptr).
  GtkWindow* const* slot() const { return &window_; }
  // Moves the window with the primary button, as a title bar would.
  void start_dragging();

  // MainWindow
  std::expected<std::optional<MonitorInfo>, std::string> current_monitor() override;
  std::expected<PhysicalSize, std::string> content_size() override;
  std::expected<void, std::string> set_content_size(PhysicalSize size) override;
  std::expected<void, std::string> center() override;
  std::expected<void, std::string> show() override;
  void bring_to_front() override;

  // WindowControl
  std::expected<void, std::string> minimize() override;
  std::expected<void, std::string> close() override;

 private:
  GdkMonitor* own_monitor() const;
  void set_icon();
  static gboolean delete_event(GtkWidget*, GdkEvent*, gpointer self_ptr);
  static void destroyed(GtkWidget*, gpointer self_ptr);
  static gboolean configured(GtkWidget*, GdkEventConfigure* event, gpointer self_ptr);
  static void scale_changed(GObject*, GParamSpec*, gpointer self_ptr);

  GtkWindow* window_ = nullptr;
  GtkWidget* content_ = nullptr;
  bool alive_ = false;
  Handlers handlers_;
  int last_x_ = INT_MIN;
  int last_y_ = INT_MIN;
};

}  // namespace installer::platform
