#include "platform/win32/win32.window.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/win32/win32.text.h"

namespace installer::platform {

namespace {

constexpr UINT kRunQueued = WM_APP + 1;
// No system frame, no sizing border, no maximise box. The system menu and
// the minimise box keep Alt+F4, Alt+Space and the task bar's minimise.
constexpr DWORD kStyle = WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_APPWINDOW;
// Unseen: a tool window (not in the task bar or Alt+Tab) that is never
// activated.
constexpr DWORD kUnseenExStyle = WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
// The page's own background, so the window never flashes white.
constexpr COLORREF kPageBackground = RGB(0x10, 0x1D, 0x27);
constexpr int kProgramIcon = 32512;

HICON program_icon(int size_metric_x, int size_metric_y) {
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kProgramIcon), IMAGE_ICON,
                                       GetSystemMetrics(size_metric_x), GetSystemMetrics(size_metric_y),
                                       LR_DEFAULTCOLOR | LR_SHARED));
}

int round_pixels(double value) { return static_cast<int>(std::lround(value)); }

}  // namespace

POINT centred_origin(const RECT& work, SIZE size) {
  const LONG free_width = (work.right - work.left) - size.cx;
  const LONG free_height = (work.bottom - work.top) - size.cy;
  return POINT{work.left + std::max<LONG>(0, free_width / 2), work.top + std::max<LONG>(0, free_height / 2)};
}

std::optional<std::size_t> monitor_at_point(std::span<const RECT> monitors, POINT point) {
  std::optional<std::size_t> nearest;
  long long nearest_distance = 0;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const RECT& area = monitors[i];
    // Right and bottom edges belong to the next monitor, as in PtInRect.
    const long long dx = point.x < area.left     ? area.left - point.x
                         : point.x >= area.right ? point.x - area.right + 1
                                                 : 0;
    const long long dy = point.y < area.top       ? area.top - point.y
                         : point.y >= area.bottom ? point.y - area.bottom + 1
                                                  : 0;
    const long long distance = dx * dx + dy * dy;
    if (!nearest || distance < nearest_distance) {
      nearest = i;
      nearest_distance = distance;
    }
  }
  return nearest;
}

namespace {

struct MonitorList {
  std::vector<RECT> areas;
  std::vector<RECT> work_areas;
};

BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(monitor, &info)) {
    auto* monitors = reinterpret_cast<MonitorList*>(list);
    monitors->areas.push_back(info.rcMonitor);
    monitors->work_areas.push_back(info.rcWork);
  }
  return TRUE;
}

}  // namespace

std::optional<RECT> work_area_under_pointer() {
  POINT pointer{};
  if (!GetCursorPos(&pointer)) return std::nullopt;
  MonitorList monitors;
  EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&monitors));
  const auto chosen = monitor_at_point(monitors.areas, pointer);
  if (!chosen) return std::nullopt;
  return monitors.work_areas[*chosen];
}

bool WindowMailbox::post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  if (window_ == nullptr) return false;
  queue_.push_back(std::move(work));
  // One wake-up per item: a lost message only delays the queue to the next.
  return PostMessageW(window_, kRunQueued, 0, 0) != 0 || queue_.size() > 1;
}

void WindowMailbox::attach(HWND window) {
  std::lock_guard lock(mutex_);
  window_ = window;
}

void WindowMailbox::detach() {
  std::deque<std::function<void()>> dropped;
  std::lock_guard lock(mutex_);
  window_ = nullptr;
  dropped.swap(queue_);
}

void WindowMailbox::run_queued() {
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    work();
  }
}

std::optional<MonitorArea> monitor_of_window(HWND window) {
  HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONULL);
  if (monitor == nullptr) monitor = MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY);
  if (monitor == nullptr) return std::nullopt;
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(monitor, &info)) return std::nullopt;
  const UINT dpi = GetDpiForWindow(window);
  return MonitorArea{info.rcWork, dpi == 0 ? USER_DEFAULT_SCREEN_DPI : dpi};
}

Win32Window::Win32Window(Callbacks callbacks, Placement placement)
    : callbacks_(std::move(callbacks)), placement_(placement) {
  if (!callbacks_.monitor_of) callbacks_.monitor_of = monitor_of_window;
}

std::expected<std::unique_ptr<Win32Window>, std::string> Win32Window::create(const std::string& title, LogicalSize size,
                                                                             Callbacks callbacks, Placement placement) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (!GetClassInfoExW(instance, kWindowClass, &existing)) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &Win32Window::window_procedure;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    window_class.hIcon = program_icon(SM_CXICON, SM_CYICON);
    window_class.hIconSm = program_icon(SM_CXSMICON, SM_CYSMICON);
    window_class.hbrBackground = CreateSolidBrush(kPageBackground);
    window_class.lpszClassName = kWindowClass;
    if (RegisterClassExW(&window_class) == 0) return std::unexpected(last_error_text());
  }
  std::unique_ptr<Win32Window> self(new Win32Window(std::move(callbacks), placement));
  const std::wstring wide_title = wide(title);
  // Zero-sized at first: the size follows once the window knows its DPI,
  // which is that of the monitor it starts on: the player's, under the
  // mouse pointer. The set-up then fits and centres it there.
  POINT origin{CW_USEDEFAULT, CW_USEDEFAULT};
  if (placement == Placement::normal) {
    if (const auto work = work_area_under_pointer()) origin = POINT{work->left, work->top};
  }
  HWND window =
      CreateWindowExW(placement == Placement::unseen ? kUnseenExStyle : kExStyle, kWindowClass, wide_title.c_str(),
                      kStyle, origin.x, origin.y, 0, 0, nullptr, nullptr, instance, self.get());
  if (window == nullptr) return std::unexpected(last_error_text());
  const double scale = static_cast<double>(std::max(GetDpiForWindow(window), 1u)) / USER_DEFAULT_SCREEN_DPI;
  const PhysicalSize physical{static_cast<std::uint32_t>(round_pixels(size.width * scale)),
                              static_cast<std::uint32_t>(round_pixels(size.height * scale))};
  if (auto sized = self->set_content_size(physical); !sized) return std::unexpected(sized.error());
  return self;
}

Win32Window::~Win32Window() {
  if (window_ != nullptr) {
    HWND window = window_;
    DestroyWindow(window);
  }
}

std::optional<MonitorArea> Win32Window::monitor() const { return callbacks_.monitor_of(window_); }

std::expected<std::optional<MonitorInfo>, std::string> Win32Window::current_monitor() {
  const auto area = monitor();
  if (!area) return std::nullopt;
  return MonitorInfo{static_cast<double>(area->work.right - area->work.left),
                     static_cast<double>(area->work.bottom - area->work.top),
                     static_cast<double>(area->dpi) / USER_DEFAULT_SCREEN_DPI};
}

std::expected<PhysicalSize, std::string> Win32Window::content_size() {
  RECT client{};
  if (!GetClientRect(window_, &client)) return std::unexpected(last_error_text());
  return PhysicalSize{static_cast<std::uint32_t>(std::max<LONG>(0, client.right - client.left)),
                      static_cast<std::uint32_t>(std::max<LONG>(0, client.bottom - client.top))};
}

std::expected<void, std::string> Win32Window::set_content_size(PhysicalSize size) {
  constexpr std::uint32_t kLargest = 1u << 20;  // far beyond any screen, inside int
  RECT frame{0, 0, static_cast<LONG>(std::min(size.width, kLargest)),
             static_cast<LONG>(std::min(size.height, kLargest))};
  const DWORD ex_style = placement_ == Placement::unseen ? kUnseenExStyle : kExStyle;
  if (!AdjustWindowRectExForDpi(&frame, kStyle, FALSE, ex_style, GetDpiForWindow(window_))) {
    return std::unexpected(last_error_text());
  }
  if (!SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                    SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE)) {
    return std::unexpected(last_error_text());
  }
  return {};
}

std::expected<void, std::string> Win32Window::center() {
  const auto area = monitor();
  if (!area) return {};
  RECT frame{};
  if (!GetWindowRect(window_, &frame)) return std::unexpected(last_error_text());
  const POINT origin = centred_origin(area->work, SIZE{frame.right - frame.left, frame.bottom - frame.top});
  if (!SetWindowPos(window_, nullptr, origin.x, origin.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE)) {
    return std::unexpected(last_error_text());
  }
  return {};
}

std::expected<void, std::string> Win32Window::show() {
  ShowWindow(window_, SW_SHOWNORMAL);
  SetForegroundWindow(window_);
  return {};
}

std::expected<void, std::string> Win32Window::minimize() {
  ShowWindow(window_, SW_MINIMIZE);
  return {};
}

std::expected<void, std::string> Win32Window::close() {
  if (!PostMessageW(window_, WM_CLOSE, 0, 0)) return std::unexpected(last_error_text());
  return {};
}

void Win32Window::show_unseen() {
  // Right of the virtual screen, which holds every monitor.
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN) + 64;
  const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  SetWindowPos(window_, HWND_BOTTOM, left, top, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  ShowWindow(window_, SW_SHOWNOACTIVATE);
}

bool Win32Window::set_timer(UINT_PTR id, UINT milliseconds) {
  return SetTimer(window_, id, milliseconds, nullptr) != 0;
}

void Win32Window::start_dragging() {
  // The page asked on a press, two hops ago; with the button up by now the
  // move would start on the next click anywhere.
  const int primary = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
  if ((GetAsyncKeyState(primary) & 0x8000) == 0) return;
  ReleaseCapture();
  SendMessageW(window_, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

LRESULT CALLBACK Win32Window::window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->window_ = window;
    self->mailbox_->attach(window);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  return self->handle(message, wparam, lparam);
}

LRESULT Win32Window::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  HWND window = window_;
  const auto event = [this](WindowEvent kind) { return callbacks_.on_event ? callbacks_.on_event(kind) : true; };
  switch (message) {
    case kRunQueued:
      mailbox_->run_queued();
      return 0;
    case WM_CLOSE:
      if (event(WindowEvent::close_requested)) DestroyWindow(window_);
      return 0;
    case WM_MOVE:
      if (callbacks_.on_moved) callbacks_.on_moved();
      event(WindowEvent::moved);
      return 0;
    case WM_DPICHANGED: {
      const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      if (callbacks_.on_moved) callbacks_.on_moved();
      event(WindowEvent::scale_changed);
      return 0;
    }
    case WM_SETFOCUS:
      if (callbacks_.on_focus) callbacks_.on_focus();
      return 0;
    case WM_ACTIVATE: {
      const LRESULT result = DefWindowProcW(window, message, wparam, lparam);
      if (LOWORD(wparam) != WA_INACTIVE && callbacks_.on_focus) callbacks_.on_focus();
      return result;
    }
    case WM_TIMER:
      KillTimer(window_, wparam);
      if (callbacks_.on_timer) callbacks_.on_timer(wparam);
      return 0;
    case WM_SIZE:
      if (callbacks_.on_resized && wparam != SIZE_MINIMIZED) {
        callbacks_.on_resized(SIZE{LOWORD(lparam), HIWORD(lparam)});
      }
      return 0;
    case WM_SYSCOMMAND:
      if ((wparam & 0xFFF0) == SC_MAXIMIZE || (wparam & 0xFFF0) == SC_SIZE) return 0;
      break;
    case WM_DESTROY:
      mailbox_->detach();
      if (callbacks_.on_destroyed) callbacks_.on_destroyed();
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
      window_ = nullptr;
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace installer::platform
