// The screenshot run's end: the page captured as PNG into a file, and the
// application's exit with a code. The Windows host captures through
// WebView2; a host without a capture offers none.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace installer::platform {

// A screenshot run whose page has not asked for its picture within this
// time ends with 1 and one line on stderr.
inline constexpr std::chrono::seconds kCaptureTimeLimit{60};
// The environment variable that shortens the limit (whole seconds, 1 to 60),
// so a run that can never succeed ends sooner.
inline constexpr std::string_view kCaptureLimitVariable = "INSTALLER_CAPTURE_LIMIT_SECONDS";

// The limit for a value of kCaptureLimitVariable: the value when it is a
// whole number of seconds from 1 to 60, kCaptureTimeLimit otherwise.
std::chrono::seconds capture_time_limit(std::optional<std::string_view> variable);
// The same, read from this process's environment.
std::chrono::seconds capture_time_limit_from_environment();
// The line written when the page has not asked in time ("... за 60 секунд").
std::string capture_timed_out_text(std::chrono::seconds limit);

class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;
  // Hands the capture to the window thread and returns; when it has ended
  // the application exits with 0, or with 1 after one line on stderr.
  virtual std::expected<void, std::string> capture_and_exit(const std::string& png_path) = 0;
  // Ends the application with `code`.
  virtual void exit(int code) = 0;
};

}  // namespace installer::platform
