// The screenshot run on WebView2: the page captured as PNG through
// CapturePreview into a file, the application's exit with a code, and a
// time limit for a page that never asks for its picture.
#pragma once

#include <windows.h>
#include <WebView2.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/screen_capture.h"
#include "platform/win32/win32.window.h"

namespace installer::platform {

class Win32PageCapture final : public ScreenCapture {
 public:
  // What the capture needs of its host.
  struct Host {
    // Runs `work` on the window thread; false once the window is gone.
    std::function<bool(std::function<void()> work)> post;
    // On the window thread: ends the application with `code`, the first
    // code asked for deciding; whether it is ending already.
    std::function<void(int code)> end;
    std::function<bool()> ending;
    // On the window thread: the web view, nullptr before it exists.
    std::function<ICoreWebView2*()> webview;
  };
  // The window timer that ends a run whose page never asked.
  static constexpr UINT_PTR kTimeLimitTimer = 1;

  explicit Win32PageCapture(Host host) : host_(std::move(host)) {}

  // Creates the file (replacing one already there), captures the page into
  // it as PNG, then exits with 0, or with 1 after one line on stderr.
  std::expected<void, std::string> capture_and_exit(const std::string& png_path) override;
  void exit(int code) override;

  // Starts the time limit on `window`; the host calls timed_out() when
  // kTimeLimitTimer fires.
  void arm_time_limit(Win32Window& window);
  void timed_out();

 private:
  void capture(const std::string& path);
  void failed(const std::string& text);

  Host host_;
  std::chrono::seconds limit_{kCaptureTimeLimit};
};

}  // namespace installer::platform
