// The screenshot run's end: the page calls `capture_screenshot` once it has
// drawn the sample state (or with the error that stopped it), the shell
// writes the picture and ends the program with 0, or 1 and one line on the
// standard error stream.
#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "kernel/command_context.h"
#include "platform/page_capture.h"

namespace installer {

inline constexpr std::string_view kCaptureNotRequested = "Захват экрана не запрошен";

// How long a screenshot run waits for the page's call before it gives up.
inline constexpr std::chrono::seconds kCaptureTimeLimit{60};
inline constexpr std::string_view kCaptureTimedOut = "Страница не запросила захват экрана за 60 секунд";

// Refused without a screenshot target. With `error`: that text on `errors`
// and exit 1. Otherwise hands the capture over; its outcome ends the
// program (0, or 1 with the failure's text on `errors`).
CommandAnswer capture_screenshot(const Session& session, const std::optional<std::string>& error,
                                 PageCapture& capture, std::ostream& errors);

// Ends the run with 1 and kCaptureTimedOut when the page has not called
// within kCaptureTimeLimit (or `limit`, for tests).
void arm_capture_time_limit(PageCapture& capture, std::ostream& errors,
                            std::chrono::milliseconds limit = kCaptureTimeLimit);

}  // namespace installer
