#include "main/screenshot_command.h"

#include <memory>

namespace installer {
namespace {

// Each failure is exactly one line; a text that holds line breaks is
// flattened rather than split over several.
void write_line(std::ostream& errors, std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  errors << line << '\n';
  errors.flush();
}

}  // namespace

CommandAnswer capture_screenshot(const Session& session, const std::optional<std::string>& error,
                                 PageCapture& capture, std::ostream& errors) {
  if (!session.screenshot_target) return std::unexpected(std::string(kCaptureNotRequested));
  if (error) {
    write_line(errors, *error);
    capture.request_exit(1);
    return Json(nullptr);
  }
  auto handed = capture.capture_png(*session.screenshot_target,
                                    [&capture, &errors](std::expected<void, std::string> outcome) {
                                      if (!outcome) write_line(errors, outcome.error());
                                      capture.request_exit(outcome ? 0 : 1);
                                    });
  if (!handed) return std::unexpected(handed.error());
  return Json(nullptr);
}

void arm_capture_time_limit(PageCapture& capture, std::ostream& errors, std::chrono::milliseconds limit) {
  capture.run_after(limit, [&capture, &errors] {
    write_line(errors, kCaptureTimedOut);
    capture.request_exit(1);
  });
}

}  // namespace installer
