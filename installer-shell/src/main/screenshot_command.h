// The screenshot run's shell side: where its web view keeps its data, and
// the page command that ends the run with a picture or an error.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/command_context.h"

namespace installer {

inline constexpr std::string_view kCaptureNotRequested = "Захват экрана не запрошен";
inline constexpr std::string_view kNoScreenshotProfile = "Не задан каталог WebView2 для скриншота";

// The web view's data folder for this run: "--screenshot-profile" in a
// screenshot run (required there; a relative one is made absolute against
// the working folder), nullopt in other runs (the host's own).
std::expected<std::optional<std::string>, std::string> web_view_data_folder(const RunOptions& options);

// `capture_screenshot`: with `error`, writes it as one line to stderr and
// ends the run with 1; without, hands the capture to the host, which ends
// the run with 0 or 1. Refused outside screenshot runs.
CommandAnswer capture_screenshot(CommandContext& context, const std::optional<std::string>& error);

}  // namespace installer
