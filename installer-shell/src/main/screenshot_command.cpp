#include "main/screenshot_command.h"

#include <iostream>

namespace installer {

std::expected<std::optional<std::string>, std::string> web_view_data_folder(const std::vector<std::string>& args) {
  if (run_kind_of(args) != RunKind::screenshot) return std::nullopt;
  auto profile = option_value(args, "--screenshot-profile");
  if (!profile) return std::unexpected(std::string(kNoScreenshotProfile));
  return profile;
}

CommandAnswer capture_screenshot(CommandContext& context, const std::optional<std::string>& error) {
  if (!context.session.screenshot_target) return std::unexpected(std::string(kCaptureNotRequested));
  ScreenCapture* capture = context.services.screen_capture;
  if (capture == nullptr) return std::unexpected(std::string("this window host cannot capture the page"));
  if (error) {
    std::cerr << *error << '\n' << std::flush;
    capture->exit(1);
    return Json(nullptr);
  }
  if (auto handed = capture->capture_and_exit(*context.session.screenshot_target); !handed) {
    return std::unexpected(handed.error());
  }
  return Json(nullptr);
}

}  // namespace installer
