// The screenshot run on GTK: a snapshot of the web view written as PNG, the
// exit code the event loop ends with, and a time limit for a page that
// never asks for its picture.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <optional>
#include <string_view>

#include "platform/screen_capture.h"

namespace installer::platform {

class GtkPageCapture final : public ScreenCapture {
 public:
  // `view` is the host's web view slot; it is read on the GTK thread when
  // a capture starts, so the view may be created later.
  explicit GtkPageCapture(WebKitWebView** view) : view_(view) {}

  // Creates the file (replacing one already there), snapshots the page into
  // it as PNG, then exits with 0, or with 1 after one line on stderr.
  std::expected<void, std::string> capture_and_exit(const std::string& png_path) override;
  // Ends the event loop; the first code asked for is the program's.
  void exit(int code) override;

  // After `limit` without an exit: one line saying so, and exit 1.
  void arm_time_limit(std::chrono::seconds limit);

  std::optional<int> exit_code() const { return exit_code_; }

 private:
  WebKitWebView** view_;
  std::optional<int> exit_code_;
};

}  // namespace installer::platform
