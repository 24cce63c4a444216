// The screenshot run's end: the page captured as PNG into a file, and the
// application's exit with a code. The Windows host captures through
// WebView2; a host without a capture offers none.
#pragma once

#include <expected>
#include <string>

namespace installer {

class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;
  // Hands the capture to the window thread and returns; when it has ended
  // the application exits with 0, or with 1 after one line on stderr.
  virtual std::expected<void, std::string> capture_and_exit(const std::string& png_path) = 0;
  // Ends the application with `code`.
  virtual void exit(int code) = 0;
};

}  // namespace installer
