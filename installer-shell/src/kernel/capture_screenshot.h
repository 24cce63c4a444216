// The `capture_screenshot` page command, the screenshot run's end with a
// picture or an error (kernel/capture_screenshot.cpp): its refusal.
#pragma once

#include <string_view>

namespace installer {

inline constexpr std::string_view kCaptureNotRequested = "Захват экрана не запрошен";

}  // namespace installer
