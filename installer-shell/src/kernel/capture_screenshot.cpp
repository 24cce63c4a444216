#include "kernel/capture_screenshot.h"

#include <algorithm>
#include <iostream>

#include "kernel/page_commands.h"

namespace installer {
namespace {

// The run's failure is one line on standard error, whatever the page sent.
std::string one_line(std::string text) {
  std::ranges::replace_if(
      text, [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return text;
}

}  // namespace

// With `error`, writes it as one line to stderr and
// ends the run with 1; without, hands the capture to the host, which ends
// the run with 0 or 1. Refused outside screenshot runs.
CommandAnswer capture_screenshot(const page_protocol::CaptureScreenshot::Args& args, CommandContext& context) {
  if (!context.session.options.screenshot_target) return std::unexpected(std::string(kCaptureNotRequested));
  platform::ScreenCapture* capture = context.services.screen_capture;
  if (capture == nullptr) return std::unexpected(std::string("this window host cannot capture the page"));
  if (args.error) {
    std::cerr << one_line(*args.error) << '\n' << std::flush;
    capture->exit(1);
    return Json(nullptr);
  }
  if (auto handed = capture->capture_and_exit(*context.session.options.screenshot_target); !handed) {
    return std::unexpected(handed.error());
  }
  return Json(nullptr);
}

}  // namespace installer
