/*
 * Checks that a screenshot request from the page leads either to a capture of the session's target
 * path or, when it carries an error, to that error on stderr and exit code 1. CaptureRun joins a
 * session, silent events and a RecordingCapture, which notes calls instead of ending the process,
 * so a test can go on after an "exit". Without a target in the session, neither action may happen.
 */
#include "kernel/capture_screenshot.h"

#include <gtest/gtest.h>

#include <vector>

#include "kernel/page_commands.h"
#include "support/event_sinks.h"

namespace installer {
namespace {

using test_support::NoEvents;

class RecordingCapture final : public platform::ScreenCapture {
 public:
  std::expected<void, std::string> capture_and_exit(const std::string& png_path) override {
    // Noted before the refusal, so a refused capture still counts as an attempt.
    captured.push_back(png_path);
    if (refuse) return std::unexpected(std::string("the window is gone"));
    return {};
  }
  void exit(int code) override { exits.push_back(code); }

  bool refuse = false;
  std::vector<std::string> captured;
  std::vector<int> exits;
};

struct CaptureRun {
  Session session;
  NoEvents events;
  RecordingCapture capture;
  SystemServices services;
  // Built from session, events and services, so it has to be declared after them.
  CommandContext context{session, events, services};
  explicit CaptureRun(std::optional<std::string> target) {
    session.options.screenshot_target = std::move(target);
    services.screen_capture = &capture;
  }
};

TEST(CaptureScreenshot, OutsideScreenshotRunsIsRefused) {
  CaptureRun run(std::nullopt);
  // With or without an error text the answer is the same, so the missing target is noticed before
  // the error is acted on.
  for (const auto& error : {std::optional<std::string>(), std::optional<std::string>("broken")}) {
    const CommandAnswer answer = capture_screenshot({.error = error}, run.context);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), kCaptureNotRequested);
  }
  EXPECT_TRUE(run.capture.captured.empty());
  EXPECT_TRUE(run.capture.exits.empty());
}

TEST(CaptureScreenshot, HandsTheCaptureOverOrEndsTheRunWithTheError) {
  CaptureRun run("C:\\shots\\page.png");
  ASSERT_TRUE(capture_screenshot({}, run.context));
  EXPECT_EQ(run.capture.captured, std::vector<std::string>{"C:\\shots\\page.png"});
  EXPECT_TRUE(run.capture.exits.empty());

  testing::internal::CaptureStderr();
  const CommandAnswer answer = capture_screenshot({.error = "Не удалось прочитать пакет: нет файла"}, run.context);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Не удалось прочитать пакет: нет файла\n");
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, Json(nullptr));
  EXPECT_EQ(run.capture.exits, std::vector<int>{1});
  // Still the one capture from the first call: a request with an error takes no picture.
  EXPECT_EQ(run.capture.captured.size(), 1u);

  testing::internal::CaptureStderr();
  ASSERT_TRUE(capture_screenshot({.error = "TypeError: x\r\n  at load\nat start"}, run.context));
  // Each line break character becomes one space, which keeps the error on one line. "\r\n" and the
  // two spaces of indentation make the four spaces before "at load".
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "TypeError: x    at load at start\n");

  run.capture.refuse = true;
  const CommandAnswer refused = capture_screenshot({}, run.context);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the window is gone");
}

}  // namespace
}  // namespace installer
