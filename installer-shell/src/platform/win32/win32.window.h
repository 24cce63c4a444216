// The shell's top-level window on Windows: frameless, fixed in size, not
// maximisable, created hidden. Sizes are client sizes in physical pixels;
// the process is per-monitor DPI aware, so the window's DPI is its
// monitor's. Work for the window's thread can be posted from any thread.
#pragma once

#include <windows.h>

#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "platform/main_window.h"

namespace installer::platform {

// The window class of the shell's windows; a later start of the same
// package finds the running shell's window by it.
inline constexpr wchar_t kWindowClass[] = L"LumetraInstallerWindow";

// A monitor as the window sees it: work area in physical pixels and DPI.
struct MonitorArea {
  RECT work{};
  UINT dpi = USER_DEFAULT_SCREEN_DPI;
};

// Pure: the top-left corner that centres `size` in `work`; a window larger
// than the work area keeps its top-left corner (and so the page's title
// bar) inside it.
POINT centred_origin(const RECT& work, SIZE size);

// Pure: which of the monitors (their whole areas) a window opens on for
// the mouse pointer at `point`: the one under it, else the nearest (the
// first of equals); nullopt when there is none.
std::optional<std::size_t> monitor_at_point(std::span<const RECT> monitors, POINT point);

// The work area of the monitor under the mouse pointer, where the window
// opens; nullopt when the pointer's place is unknown.
std::optional<RECT> work_area_under_pointer();

// Work queued for the window's thread. Outlives the window: posting after
// the window is gone does nothing and returns false.
class WindowMailbox {
 public:
  bool post(std::function<void()> work);
  void attach(HWND window);
  void detach();
  void run_queued();

 private:
  std::mutex mutex_;
  HWND window_ = nullptr;
  std::deque<std::function<void()>> queue_;
};

class Win32Window final : public MainWindow, public WindowControl {
 public:
  struct Callbacks {
    // Window events; returning false vetoes a close request.
    std::function<bool(WindowEvent)> on_event;
    // The client area changed size (physical pixels).
    std::function<void(SIZE)> on_resized;
    // The window is being destroyed.
    std::function<void()> on_destroyed;
    // The monitor the window is on; tests hand in their own.
    std::function<std::optional<MonitorArea>(HWND)> monitor_of;
    // The window moved on the screen (also after a DPI change).
    std::function<void()> on_moved;
    // The window got the keyboard focus or became the active window.
    std::function<void()> on_focus;
    // A timer set with set_timer() has fired.
    std::function<void(UINT_PTR id)> on_timer;
  };

  // Where the window lives: a normal top-level window, or one shown where
  // no one sees it (outside every monitor, never activated, not in the
  // task bar or Alt+Tab), for pictures of the page.
  enum class Placement { normal, unseen };

  // Creates the window hidden with a client area of `size` logical pixels
  // at the DPI of the monitor it starts on: a normal window starts on the
  // monitor under the mouse pointer.
  static std::expected<std::unique_ptr<Win32Window>, std::string> create(const std::string& title, LogicalSize size,
                                                                         Callbacks callbacks,
                                                                         Placement placement = Placement::normal);
  ~Win32Window() override;
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  HWND handle() const { return window_; }
  const std::shared_ptr<WindowMailbox>& mailbox() const { return mailbox_; }

  // installer::MainWindow
  std::expected<std::optional<MonitorInfo>, std::string> current_monitor() override;
  std::expected<PhysicalSize, std::string> content_size() override;
  std::expected<void, std::string> set_content_size(PhysicalSize size) override;
  std::expected<void, std::string> center() override;
  std::expected<void, std::string> show() override;

  // installer::WindowControl. close() asks the window to close (the close
  // request goes through on_event) after the current message.
  std::expected<void, std::string> minimize() override;
  std::expected<void, std::string> close() override;

  // Hands the system a caption drag, as if the user had pressed on a title
  // bar: the window follows the pointer until the button is released. Does
  // nothing when the primary button is already up (a quick click whose
  // request arrived after its release).
  void start_dragging();

  // Shows an unseen window outside every monitor without activating it.
  void show_unseen();

  // Calls on_timer(id) after `milliseconds`, once.
  bool set_timer(UINT_PTR id, UINT milliseconds);

 private:
  Win32Window(Callbacks callbacks, Placement placement);
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  std::optional<MonitorArea> monitor() const;

  Callbacks callbacks_;
  Placement placement_;
  HWND window_ = nullptr;
  std::shared_ptr<WindowMailbox> mailbox_ = std::make_shared<WindowMailbox>();
};

// The real monitor of a window: MonitorFromWindow's work area, and the
// window's DPI.
std::optional<MonitorArea> monitor_of_window(HWND window);

}  // namespace installer::platform
