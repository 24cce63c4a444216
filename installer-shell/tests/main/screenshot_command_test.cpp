/*
 * Drives the screenshot command without a window: a fake host records what it is asked to capture,
 * when to exit and what to run later. The command answers the page at once, and the outcome
 * arrives afterwards through the callback the fake has kept, which the test calls by hand. Error
 * texts go to a string stream in place of the console, and the exit code tells success (0) from
 * failure (1). The last tests cover the route through the command table and the command line
 * settings of a screenshot run.
 */
#include "main/screenshot_command.h"

#include <gtest/gtest.h>

#include <sstream>

#include "main/command_dispatch.h"
#include "main/window_setup.h"

namespace installer {
namespace {

// Records what the command asks of the host; a capture completes when the
// test says so, as the web view's callback would.
class FakeCapture : public PageCapture {
 public:
  std::expected<void, std::string> capture_png(std::string target, Done done) override {
    // Returns before anything is recorded, so a refused handover leaves no target and no callback.
    if (refuse_handover) return std::unexpected(std::string("the window thread is gone"));
    targets.push_back(std::move(target));
    // Held until the test calls it, which makes the moment between answer and outcome visible.
    pending = std::move(done);
    return {};
  }
  void request_exit(int code) override { exits.push_back(code); }
  void run_after(std::chrono::milliseconds delay, std::function<void()> work) override {
    delays.push_back(delay);
    timer = std::move(work);
  }

  bool refuse_handover = false;
  std::vector<std::string> targets;
  std::vector<int> exits;
  std::vector<std::chrono::milliseconds> delays;
  Done pending;
  std::function<void()> timer;
};

// One run with its own session, host and error stream. Without a target the session is an ordinary
// one, in which the command is refused. The kept callback still writes to the stream after call()
// has returned, so the run must outlive it.
struct CaptureRun {
  Session session;
  FakeCapture capture;
  std::ostringstream errors;
  explicit CaptureRun(std::optional<std::string> target) { session.screenshot_target = std::move(target); }
  CommandAnswer call(std::optional<std::string> error = std::nullopt) {
    return capture_screenshot(session, error, capture, errors);
  }
};

TEST(CaptureScreenshot, IsRefusedOutsideScreenshotRunsAndDoesNothingElse) {
  CaptureRun run(std::nullopt);
  EXPECT_EQ(run.call(), std::unexpected(std::string("Захват экрана не запрошен")));
  // The page's error must not get around the refusal: nothing is printed and no exit is asked for.
  EXPECT_EQ(run.call("page error"), std::unexpected(std::string("Захват экрана не запрошен")));
  EXPECT_TRUE(run.capture.targets.empty());
  EXPECT_TRUE(run.capture.exits.empty());
  EXPECT_EQ(run.errors.str(), "");
}

TEST(CaptureScreenshot, ThePagesErrorIsOneLineAndExitOne) {
  CaptureRun run("/tmp/shot.png");
  // The page gets the normal null answer even though the run ends with code 1; the failure is
  // reported through the stream and the exit code.
  EXPECT_EQ(run.call("Unexpected token at line 2 column 3"), Json(nullptr));
  EXPECT_EQ(run.errors.str(), "Unexpected token at line 2 column 3\n");
  EXPECT_EQ(run.capture.exits, std::vector<int>{1});
  EXPECT_TRUE(run.capture.targets.empty());  // no picture is taken

  CaptureRun multi("/tmp/shot.png");
  // Each line break character becomes one space, so "\r\n" leaves two.
  multi.call("first\nsecond\r\nthird");
  EXPECT_EQ(multi.errors.str(), "first second  third\n");
}

TEST(CaptureScreenshot, HandsTheCaptureOverAndEndsWithItsOutcome) {
  // Spaces and letters outside ASCII must reach the host unchanged.
  CaptureRun ok("/tmp/Снимок экрана.png");
  EXPECT_EQ(ok.call(), Json(nullptr));
  ASSERT_EQ(ok.capture.targets, std::vector<std::string>{"/tmp/Снимок экрана.png"});
  EXPECT_TRUE(ok.capture.exits.empty());  // answered before the picture exists
  // An empty expected value means that the picture was written.
  ok.capture.pending({});
  EXPECT_EQ(ok.capture.exits, std::vector<int>{0});
  EXPECT_EQ(ok.errors.str(), "");

  CaptureRun failed("/missing/shot.png");
  EXPECT_EQ(failed.call(), Json(nullptr));
  failed.capture.pending(std::unexpected(std::string("No such file or directory (os error 2)")));
  EXPECT_EQ(failed.capture.exits, std::vector<int>{1});
  EXPECT_EQ(failed.errors.str(), "No such file or directory (os error 2)\n");
}

TEST(CaptureScreenshot, FailsWithTheHostsTextWhenItCannotHandOver) {
  CaptureRun run("/tmp/shot.png");
  // When the host takes nothing over, no callback will come, so the error has to be the answer
  // itself. The command does not ask for an exit in this case.
  run.capture.refuse_handover = true;
  EXPECT_EQ(run.call(), std::unexpected(std::string("the window thread is gone")));
  EXPECT_TRUE(run.capture.exits.empty());
}

TEST(CaptureTimeLimit, EndsARunWhosePageNeverCalls) {
  FakeCapture capture;
  std::ostringstream errors;
  arm_capture_time_limit(capture, errors);
  // Comparing the whole list also proves that just one timer was set.
  EXPECT_EQ(capture.delays, std::vector<std::chrono::milliseconds>{std::chrono::seconds(60)});
  EXPECT_TRUE(capture.exits.empty());
  // Fires the timer by hand, so the test does not wait out the minute.
  capture.timer();
  EXPECT_EQ(capture.exits, std::vector<int>{1});
  EXPECT_EQ(errors.str(), "Страница не запросила захват экрана за 60 секунд\n");
}

TEST(CaptureScreenshotCommand, TakesAnOptionalTextErrorThroughTheRouter) {
  class : public EventSink {
    void emit(std::string_view, const Json&) override {}
  } events;
  const CommandRow* row = find_command("capture_screenshot");
  ASSERT_NE(row, nullptr);
  // The row must keep the command on the window thread.
  EXPECT_EQ(row->thread, CommandThread::window);

  Session normal;
  SystemServices none;
  CommandContext plain{normal, events, none};
  // These services have no page capture, so the refusal must come before the command needs one.
  EXPECT_EQ(run_command(*row, Json::object(), plain), std::unexpected(std::string("Захват экрана не запрошен")));

  Session screenshot;
  screenshot.screenshot_target = "/tmp/shot.png";
  FakeCapture capture;
  SystemServices services;
  services.page_capture = &capture;
  CommandContext context{screenshot, events, services};
  // A number where text is expected is turned away before the command runs; the single target at
  // the end of the test comes from the next call alone.
  const auto typed = run_command(*row, Json::parse(R"({"error":5})"), context);
  ASSERT_FALSE(typed.has_value());
  EXPECT_TRUE(typed.error().starts_with("invalid args `error` for command `capture_screenshot`"));
  // An explicit null counts as no error, so the picture is taken.
  EXPECT_EQ(run_command(*row, Json::parse(R"({"error":null})"), context), Json(nullptr));
  EXPECT_EQ(capture.targets, std::vector<std::string>{"/tmp/shot.png"});
}

struct ProfileCase {
  std::vector<std::string> args;
  // Three outcomes: a folder, an empty optional when no folder is needed, or an error text.
  std::expected<std::optional<std::string>, std::string> expected;
};

TEST(ScreenshotSetup, ProfileFolderIsRequiredOnlyInScreenshotRuns) {
  const std::string missing = "Не задан каталог WebView2 для скриншота";
  // The order of the options does not matter, but their letter case does, and an option without a
  // value counts as missing. Without --screenshot a given profile is ignored instead of being used
  // or refused.
  const ProfileCase cases[] = {
      {{"shell", "--screenshot", "a.png", "--screenshot-profile", "/p"}, std::optional<std::string>("/p")},
      {{"shell", "--screenshot-profile", "/p", "--preview", "--screenshot", "a.png"}, std::optional<std::string>("/p")},
      {{"shell", "--screenshot", "a.png"}, std::unexpected(missing)},
      {{"shell", "--screenshot", "a.png", "--screenshot-profile"}, std::unexpected(missing)},
      {{"shell", "--screenshot", "a.png", "--Screenshot-Profile", "/p"}, std::unexpected(missing)},
      {{"shell", "--screenshot-profile", "/p"}, std::optional<std::string>()},
      {{"shell", "--preview", "--screenshot-profile", "/p"}, std::optional<std::string>()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(web_view_data_folder(c.args), c.expected) << testing::PrintToString(c.args);
  }
}

TEST(ScreenshotSetup, FullLayoutWithTheCaptureQueryOnly) {
  // Asks for the compact layout, preview and a title on purpose: in a screenshot run none of them
  // may reach the address or change the size of the window.
  const std::vector<std::string> args{"shell", "--layout", "compact", "--preview", "--title", "X",
                                      "--screenshot", "a.png", "--screenshot-profile", "/p"};
  EXPECT_EQ(page_address(args), "installer.html?capture=1");
  EXPECT_EQ(creation_size(args).width, 1280);
  EXPECT_EQ(creation_size(args).height, 860);
}

}  // namespace
}  // namespace installer
