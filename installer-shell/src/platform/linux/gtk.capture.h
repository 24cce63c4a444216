// The screenshot run on GTK: a snapshot of the web view written as PNG, the
// exit code the event loop ends with, and timers on the GTK thread.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>

#include "platform/page_capture.h"

namespace platform {

class GtkPageCapture final : public installer::PageCapture {
 public:
  // `view` is the host's web view slot; it is read on the GTK thread when
  // a capture starts, so the view may be created later.
  explicit GtkPageCapture(WebKitWebView** view) : view_(view) {}

  std::expected<void, std::string> capture_png(std::string target, Done done) override;
  void request_exit(int code) override;
  void run_after(std::chrono::milliseconds delay, std::function<void()> work) override;

  // The code asked for by request_exit, if any; the first request wins.
  std::optional<int> exit_code() const { return exit_code_; }

 private:
  WebKitWebView** view_;
  std::optional<int> exit_code_;
};

}  // namespace platform
