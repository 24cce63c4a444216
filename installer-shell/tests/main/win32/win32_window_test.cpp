// The Win32 window's rules, without a web view: created hidden and
// frameless, fitted to a given work area and DPI, centred there, and a
// close request vetoed while an operation runs.
#include "platform/win32/win32.window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <thread>
#include <vector>

#include "kernel/close_window.h"
#include "kernel/session.h"
#include "main/window_setup.h"

namespace installer::platform {
namespace {

struct Monitor {
  RECT work;
  UINT dpi;
};

// Answers every monitor query with one fixed work area and DPI, so the cases do not depend on the
// real display. The lambda keeps its own copy, since callers may pass a temporary.
Win32Window::Callbacks on_monitor(const Monitor& monitor) {
  Win32Window::Callbacks callbacks;
  callbacks.monitor_of = [monitor](HWND) { return std::optional<MonitorArea>(MonitorArea{monitor.work, monitor.dpi}); };
  return callbacks;
}

SIZE client_size(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  return SIZE{client.right - client.left, client.bottom - client.top};
}

TEST(Win32Window, IsCreatedHiddenFramelessAndFixedInSize) {
  auto window = Win32Window::create("Русификатор от Tallowen", {1280, 860}, {});
  ASSERT_TRUE(window) << window.error();
  const HWND handle = (*window)->handle();
  EXPECT_FALSE(IsWindowVisible(handle));
  const LONG_PTR style = GetWindowLongPtrW(handle, GWL_STYLE);
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, so a result of zero requires both to be
  // clear.
  EXPECT_EQ(style & WS_CAPTION, 0);
  EXPECT_EQ(style & WS_THICKFRAME, 0);
  EXPECT_EQ(style & WS_MAXIMIZEBOX, 0);
  EXPECT_NE(style & WS_MINIMIZEBOX, 0);
  wchar_t title[64]{};
  GetWindowTextW(handle, title, 64);
  EXPECT_STREQ(title, L"Русификатор от Tallowen");
  // Created at the logical size for the DPI it starts with.
  const double scale = static_cast<double>(GetDpiForWindow(handle)) / USER_DEFAULT_SCREEN_DPI;
  // At 144 DPI the scale is 1.5 and 1280 x 860 becomes 1920 x 1290 physical pixels.
  EXPECT_EQ(client_size(handle).cx, std::lround(1280 * scale));
  EXPECT_EQ(client_size(handle).cy, std::lround(860 * scale));
}

TEST(Win32Window, IsFittedAndCentredOnItsMonitor) {
  struct Case {
    Monitor monitor;
    SIZE client;
    POINT origin;
  };
  // Each row is work area, DPI, expected client size and expected top left corner, in physical
  // pixels. In the 1024 x 728 row even 1120 x 640 is too wide, so it shrinks by 1024 / 1120 to
  // 1024 x 585, and (728 - 585) / 2 = 71.5 gives 71. On the second monitor the area's corner
  // counts: 1920 + (3840 - 1920) / 2 = 2880.
  const Case cases[] = {
      {{{0, 0, 1920, 1040}, 96}, {1280, 860}, {320, 90}},         {{{0, 0, 1366, 728}, 96}, {1120, 640}, {123, 44}},
      {{{0, 0, 1920, 1040}, 144}, {1680, 960}, {120, 40}},        {{{0, 0, 1024, 728}, 96}, {1024, 585}, {0, 71}},
      {{{1920, 40, 5760, 2120}, 144}, {1920, 1290}, {2880, 435}},  // a second monitor, task bar on top
  };
  for (const Case& test : cases) {
    auto window = Win32Window::create("main", {1120, 640}, on_monitor(test.monitor));
    ASSERT_TRUE(window) << window.error();
    ASSERT_TRUE(installer::finish_window_setup(**window, installer::RunKind::normal));
    const HWND handle = (*window)->handle();
    const SIZE client = client_size(handle);
    EXPECT_EQ(client.cx, test.client.cx) << test.monitor.work.right << " at " << test.monitor.dpi;
    EXPECT_EQ(client.cy, test.client.cy) << test.monitor.work.right << " at " << test.monitor.dpi;
    RECT frame{};
    GetWindowRect(handle, &frame);
    EXPECT_EQ(frame.left, test.origin.x) << test.monitor.work.right << " at " << test.monitor.dpi;
    EXPECT_EQ(frame.top, test.origin.y) << test.monitor.work.right << " at " << test.monitor.dpi;
    EXPECT_TRUE(IsWindowVisible(handle));
  }
}

TEST(Win32Window, PreviewRunKeepsItsSizeAndStaysInsideTheWorkArea) {
  // The window is larger than the work area. Plain centring would give (1024 - 1280) / 2 = -128
  // and (728 - 860) / 2 = -66; the corner is held at 0, 0 and the excess runs off right and below.
  auto window = Win32Window::create("main", {1280, 860}, on_monitor({{0, 0, 1024, 728}, 96}));
  ASSERT_TRUE(window) << window.error();
  ASSERT_TRUE(installer::finish_window_setup(**window, installer::RunKind::preview));
  const HWND handle = (*window)->handle();
  EXPECT_EQ(client_size(handle).cx, 1280);
  EXPECT_EQ(client_size(handle).cy, 860);
  RECT frame{};
  GetWindowRect(handle, &frame);
  EXPECT_EQ(frame.left, 0);
  EXPECT_EQ(frame.top, 0);
}

TEST(Win32Window, CentredOriginTable) {
  struct Case {
    RECT work;
    SIZE size;
    POINT origin;
  };
  // Half pixels are dropped: (1001 - 600) / 2 = 200.5 gives 200. Left of the primary monitor the
  // origin is negative: -1920 + (1920 - 1280) / 2 = -1600. An oversized window gets the area's own
  // corner.
  const Case cases[] = {
      {{0, 0, 1000, 800}, {600, 400}, {200, 200}},
      {{0, 0, 1001, 801}, {600, 400}, {200, 200}},
      {{-1920, 0, 0, 1040}, {1280, 860}, {-1600, 90}},
      {{0, 0, 800, 600}, {1280, 860}, {0, 0}},
  };
  for (const Case& test : cases) {
    const POINT origin = centred_origin(test.work, test.size);
    EXPECT_EQ(origin.x, test.origin.x);
    EXPECT_EQ(origin.y, test.origin.y);
  }
}

TEST(Win32Window, OpensOnTheMonitorUnderThePointer) {
  // Left: 1920 x 1080 primary; right: 2560 x 1440 above it by 200; below
  // the primary: 1280 x 1024, 21 rows lower.
  const std::vector<RECT> monitors = {{0, 0, 1920, 1080}, {1920, -200, 4480, 1240}, {0, 1101, 1280, 2125}};
  struct Case {
    POINT point;
    std::optional<std::size_t> monitor;
  };
  // Right and bottom edges are exclusive: x = 1919 is on the primary, 1920 on its neighbour. In
  // the gap the distance runs to the nearest row inside a monitor: 1090 - 1079 = 11 and 1101 -
  // 1090 = 11, and the earlier entry wins the tie.
  const Case cases[] = {
      {{10, 10}, 0},     {{1919, 1079}, 0}, {{1920, 0}, 1},
      {{4479, -200}, 1}, {{100, 1500}, 2},  {{100, 1085}, 0},  // in the gap, nearer the primary
      {{100, 1095}, 2},                                        // in the gap, nearer the lower one
      {{100, 1090}, 0},                                        // in the gap, 11 rows from each: the first
      {{-50, 500}, 0},                                         // left of everything
      {{5000, 0}, 1},                                          // right of everything
  };
  for (const Case& test : cases) {
    EXPECT_EQ(monitor_at_point(monitors, test.point), test.monitor) << test.point.x << "," << test.point.y;
  }
  EXPECT_EQ(monitor_at_point({}, POINT{0, 0}), std::nullopt);
}

TEST(Win32Window, StartsWhereThePointerIs) {
  // The display here has one monitor: wherever on it the pointer is, the
  // window starts at its work area's corner; a picture's window does not.
  ASSERT_TRUE(SetCursorPos(700, 500));
  const auto work = work_area_under_pointer();
  ASSERT_TRUE(work.has_value());
  auto window = Win32Window::create("main", {1280, 860}, {});
  ASSERT_TRUE(window) << window.error();
  RECT frame{};
  GetWindowRect((*window)->handle(), &frame);
  EXPECT_EQ(frame.left, work->left);
  EXPECT_EQ(frame.top, work->top);
  // Fitted and centred on that same monitor.
  ASSERT_TRUE(installer::finish_window_setup(**window, installer::RunKind::normal));
  GetWindowRect((*window)->handle(), &frame);
  // The display's size is not known here, so the test checks containment, not an exact position.
  EXPECT_GE(frame.left, work->left);
  EXPECT_GE(frame.top, work->top);
  EXPECT_LE(frame.right, work->right);
  EXPECT_LE(frame.bottom, work->bottom);
}

// Delivers what waits in the calling thread's queue and returns once it is empty, where a
// GetMessage loop would block. Call it on the thread that created the window.
void pump_messages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

TEST(Win32Window, CloseRequestIsVetoedWhileBusy) {
  // The session and the flag are declared before the window because its callbacks refer to them:
  // locals are destroyed in reverse order, so both outlive it even when an ASSERT returns early.
  installer::Session session;
  bool destroyed = false;
  Win32Window::Callbacks callbacks;
  callbacks.on_event = [&session](installer::platform::WindowEvent event) {
    return event != installer::platform::WindowEvent::close_requested || installer::close_request_allowed(session);
  };
  callbacks.on_destroyed = [&destroyed] { destroyed = true; };
  auto window = Win32Window::create("main", {800, 600}, std::move(callbacks));
  ASSERT_TRUE(window) << window.error();
  const HWND handle = (*window)->handle();

  session.busy = true;
  SendMessageW(handle, WM_CLOSE, 0, 0);
  ASSERT_TRUE(IsWindow(handle));
  EXPECT_FALSE(destroyed);
  // Success means the request was made, not that the window closed. Without the pump, a request
  // still queued would look like a refused one.
  ASSERT_TRUE((*window)->close());  // the page's close goes through the same request
  pump_messages();
  ASSERT_TRUE(IsWindow(handle));

  session.busy = false;
  ASSERT_TRUE((*window)->close());
  pump_messages();
  EXPECT_FALSE(IsWindow(handle));
  EXPECT_TRUE(destroyed);
}

TEST(Win32Window, WorkPostedFromAnotherThreadRunsOnTheWindowThread) {
  auto window = Win32Window::create("main", {800, 600}, {});
  ASSERT_TRUE(window) << window.error();
  const DWORD window_thread = GetCurrentThreadId();
  DWORD ran_on = 0;
  auto mailbox = (*window)->mailbox();
  // The join comes before the pump, so the work is already posted when the queue is emptied.
  // ran_on stays 0 if it never runs.
  std::thread([&] { EXPECT_TRUE(mailbox->post([&] { ran_on = GetCurrentThreadId(); })); }).join();
  pump_messages();
  EXPECT_EQ(ran_on, window_thread);
  // Destroys the window while the mailbox is still held; a late post must then report false.
  window->reset();
  EXPECT_FALSE(mailbox->post([] {}));
}

}  // namespace
}  // namespace installer::platform
