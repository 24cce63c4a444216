// The `capture_screenshot` page command: the screenshot run's end, with a
// picture or an error.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kernel/command_context.h"
#include "kernel/page_protocol.h"

namespace installer {

inline constexpr std::string_view kCaptureNotRequested = "Захват экрана не запрошен";

// With `error`, writes it as one line to stderr and
// ends the run with 1; without, hands the capture to the host, which ends
// the run with 0 or 1. Refused outside screenshot runs.
CommandAnswer capture_screenshot(const page_protocol::CaptureScreenshot::Args& args, CommandContext& context);

}  // namespace installer
