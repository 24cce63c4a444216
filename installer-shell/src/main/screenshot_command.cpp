#include "main/screenshot_command.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "platform/files.h"

namespace installer {
namespace {

// The run's failure is one line on standard error, whatever the page sent.
std::string one_line(std::string text) {
  std::ranges::replace_if(
      text, [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return text;
}

}  // namespace

std::expected<std::optional<std::string>, std::string> web_view_data_folder(const RunOptions& options) {
  if (options.kind != RunKind::screenshot) return std::nullopt;
  const auto& profile = options.screenshot_profile;
  if (!profile) return std::unexpected(std::string(kNoScreenshotProfile));
  // Against the working folder, as the picture's path is: the web view
  // would take a relative folder against the program's own.
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(platform::to_path(*profile), error);
  if (error) return profile;
  return platform::path_text(absolute);
}

CommandAnswer capture_screenshot(CommandContext& context, const std::optional<std::string>& error) {
  if (!context.session.screenshot_target) return std::unexpected(std::string(kCaptureNotRequested));
  platform::ScreenCapture* capture = context.services.screen_capture;
  if (capture == nullptr) return std::unexpected(std::string("this window host cannot capture the page"));
  if (error) {
    std::cerr << one_line(*error) << '\n' << std::flush;
    capture->exit(1);
    return Json(nullptr);
  }
  if (auto handed = capture->capture_and_exit(*context.session.screenshot_target); !handed) {
    return std::unexpected(handed.error());
  }
  return Json(nullptr);
}

}  // namespace installer
