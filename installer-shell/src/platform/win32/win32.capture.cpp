/*
 * Carries a screenshot run from the request to the exit code. Requests are posted to the window
 * thread, where capture() opens the file, starts the asynchronous CapturePreview and returns; the
 * completion handler later ends the application with 0 or 1. A step that fails there, or the time
 * limit running out, prints one line and ends with 1.
 */
#include "platform/win32/win32.capture.h"

#include <shlwapi.h>

#include <iostream>

#include "platform/win32/win32.com.h"
#include "platform/win32/win32.text.h"

namespace installer::platform {

std::expected<void, std::string> Win32PageCapture::capture_and_exit(const std::string& png_path) {
  // The path is copied into the work, which may run after the caller's string is gone.
  if (!host_.post([this, png_path] { capture(png_path); })) return std::unexpected(std::string("the window is gone"));
  return {};
}

void Win32PageCapture::exit(int code) {
  if (!host_.post([this, code] { host_.end(code); })) {
    // Nothing left to clean up on the window thread: end at once.
    std::cerr << std::flush;
    ExitProcess(static_cast<UINT>(code));
  }
}

void Win32PageCapture::arm_time_limit(Win32Window& window) {
  limit_ = capture_time_limit_from_environment();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limit_).count();
  window.set_timer(kTimeLimitTimer, static_cast<UINT>(ms));
}

void Win32PageCapture::timed_out() {
  // The timer may fire once an end has been asked for; a stray timeout line would then reach
  // stderr.
  if (host_.ending()) return;
  std::cerr << capture_timed_out_text(limit_) << '\n' << std::flush;
  host_.end(1);
}

void Win32PageCapture::capture(const std::string& path) {
  if (host_.ending()) return;
  ComPtr<IStream> stream;
  HRESULT result = SHCreateStreamOnFileW(wide(path).c_str(), STGM_CREATE | STGM_WRITE, stream.put());
  if (FAILED(result)) return failed(failure_text("cannot create " + path, result));
  ICoreWebView2* webview = host_.webview();
  if (webview == nullptr) return failed("the web view does not exist");
  // The handler keeps its own reference to the stream, because capture() has returned by the time
  // it runs.
  auto done = make_handler<ICoreWebView2CapturePreviewCompletedHandler>(
      IID_ICoreWebView2CapturePreviewCompletedHandler, [this, stream](HRESULT captured) -> HRESULT {
        HRESULT outcome = captured;
        if (SUCCEEDED(outcome)) outcome = stream->Commit(STGC_DEFAULT);
        if (FAILED(outcome)) {
          std::cerr << failure_text("capture failed", outcome) << '\n' << std::flush;
          host_.end(1);
        } else {
          host_.end(0);
        }
        return S_OK;
      });
  result = webview->CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT_PNG, stream.get(), done.get());
  if (FAILED(result)) failed(failure_text("capture failed", result));
}

void Win32PageCapture::failed(const std::string& text) {
  std::cerr << text << '\n' << std::flush;
  host_.end(1);
}

}  // namespace installer::platform
