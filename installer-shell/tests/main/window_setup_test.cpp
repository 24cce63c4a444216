/*
 * Checks how the kind of run and the monitor decide the main window's size, place and visibility,
 * which page address and data folder it gets, and when it may close. FakeWindow logs the calls
 * made on it and keeps the last size, so a test can compare both the order of steps and their
 * result without a real window. Command lines pass through read_run_options before the address,
 * creation size and folder are derived from them. The session's busy flag blocks closing on two
 * paths, the window's own close request and the page's close command.
 */
#include "main/window_setup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "kernel/close_window.h"
#include "kernel/page_commands.h"
#include "platform/files.h"
#include "support/event_sinks.h"

namespace installer {
namespace {

using test_support::NoEvents;

// The monitor is given as width, height and scale; width, height and the expected size are
// physical pixels.
struct FitCase {
  const char* name;
  platform::MonitorInfo monitor;
  platform::PhysicalSize expected;
};

class Fit : public testing::TestWithParam<FitCase> {};

TEST_P(Fit, ScalesTheBaseSizeDownToTheWorkArea) {
  EXPECT_EQ(fitted_content_size(GetParam().monitor), GetParam().expected);
}

// The base is 1280 x 860 times the scale, or 1120 x 640 times the scale when that does not fit. At
// 1.5 on 1920 x 1040 the larger needs 1920 x 1290, too high, so 1680 x 960 is used. One missing
// row is enough to switch. If the smaller does not fit either, it shrinks in proportion, down to 0
// x 0 for an empty area. The names become test names, so they must be unique and hold just
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(WorkAreas, Fit,
                         testing::Values(FitCase{"full_hd", {1920, 1040, 1}, {1280, 860}},
                                         FitCase{"laptop_768", {1366, 728, 1}, {1120, 640}},
                                         FitCase{"full_hd_at_150", {1920, 1040, 1.5}, {1680, 960}},
                                         FitCase{"narrow", {1024, 728, 1}, {1024, 585}},
                                         FitCase{"never_enlarged", {3840, 2080, 1.5}, {1920, 1290}},
                                         FitCase{"exactly_full", {1280, 860, 1}, {1280, 860}},
                                         FitCase{"one_short", {1280, 859, 1}, {1120, 640}},
                                         FitCase{"empty_work_area", {0, 0, 1}, {0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each method logs its name before it can fail, so a failing call still shows in the log as the
// last step reached.
class FakeWindow : public platform::MainWindow {
 public:
  std::expected<std::optional<platform::MonitorInfo>, std::string> current_monitor() override {
    calls += "monitor,";
    if (monitor_error) return std::unexpected(std::string("no monitor query"));
    return monitor;
  }
  std::expected<platform::PhysicalSize, std::string> content_size() override {
    calls += "size,";
    return size;
  }
  std::expected<void, std::string> set_content_size(platform::PhysicalSize s) override {
    calls += "resize,";
    size = s;
    return {};
  }
  std::expected<void, std::string> center() override {
    calls += "center,";
    return {};
  }
  std::expected<void, std::string> show() override {
    calls += "show,";
    if (show_error) return std::unexpected(std::string("cannot show"));
    return {};
  }

  // By default the monitor has room for 1280 x 860 but the window is 1120 x 640, so a normal run
  // has to resize it.
  std::optional<platform::MonitorInfo> monitor = platform::MonitorInfo{1920, 1040, 1};
  platform::PhysicalSize size{1120, 640};
  bool monitor_error = false;
  bool show_error = false;
  std::string calls;
};

TEST(WindowSetup, NormalRunFitsCentresThenShows) {
  FakeWindow window;  // created compact, on a large monitor
  ASSERT_TRUE(finish_window_setup(window, RunKind::normal));
  // Showing comes last, so the resize and the move happen while the window is still hidden.
  EXPECT_EQ(window.calls, "monitor,size,resize,center,show,");
  EXPECT_EQ(window.size, (platform::PhysicalSize{1280, 860}));
}

TEST(WindowSetup, PreviewKeepsItsSizeAndScreenshotStaysHidden) {
  FakeWindow preview;
  // Too small for 1280 x 860: a refit would change the size. The default monitor would give the
  // same size and prove nothing.
  preview.monitor = platform::MonitorInfo{800, 600, 1};
  preview.size = {1280, 860};
  ASSERT_TRUE(finish_window_setup(preview, RunKind::preview));
  EXPECT_EQ(preview.calls, "center,show,");
  EXPECT_EQ(preview.size, (platform::PhysicalSize{1280, 860}));

  FakeWindow capture;
  ASSERT_TRUE(finish_window_setup(capture, RunKind::screenshot));
  EXPECT_EQ(capture.calls, "");
}

TEST(WindowSetup, FailuresEndTheSetup) {
  FakeWindow broken_monitor;
  broken_monitor.monitor_error = true;
  EXPECT_EQ(finish_window_setup(broken_monitor, RunKind::normal).error(), "no monitor query");
  EXPECT_EQ(broken_monitor.calls, "monitor,");

  FakeWindow no_monitor;
  // A monitor that is not found is no error, unlike a failed query: fitting is skipped, and the
  // window is still centred and shown.
  no_monitor.monitor = std::nullopt;
  ASSERT_TRUE(finish_window_setup(no_monitor, RunKind::normal));
  EXPECT_EQ(no_monitor.calls, "monitor,center,show,");

  FakeWindow hidden;
  hidden.show_error = true;
  EXPECT_EQ(finish_window_setup(hidden, RunKind::normal).error(), "cannot show");
}

TEST(WindowEvents, CloseIsVetoedWhileBusyAndMovesRefitOnlyInNormalRuns) {
  Session session;
  FakeWindow window;
  EXPECT_TRUE(handle_window_event(platform::WindowEvent::close_requested, RunKind::normal, session, window));
  session.busy = true;
  EXPECT_FALSE(handle_window_event(platform::WindowEvent::close_requested, RunKind::normal, session, window));
  session.busy = false;
  EXPECT_TRUE(handle_window_event(platform::WindowEvent::close_requested, RunKind::normal, session, window));

  // 1280 x 860 no longer fits in 728 rows, so a refit shows as 1120 x 640.
  window.monitor = platform::MonitorInfo{1366, 728, 1};
  window.size = {1280, 860};
  handle_window_event(platform::WindowEvent::moved, RunKind::preview, session, window);
  EXPECT_EQ(window.size, (platform::PhysicalSize{1280, 860}));
  handle_window_event(platform::WindowEvent::scale_changed, RunKind::normal, session, window);
  EXPECT_EQ(window.size, (platform::PhysicalSize{1120, 640}));

  window.monitor_error = true;  // errors of the refit are dropped
  EXPECT_TRUE(handle_window_event(platform::WindowEvent::moved, RunKind::normal, session, window));
}

TEST(PageAddress, DependsOnTheRunKind) {
  using Args = std::vector<std::string>;
  EXPECT_EQ(page_address(read_run_options(Args{"shell", "--title", "x"})), "installer.html");
  // A screenshot run takes precedence over a preview, and the state does not reach the address.
  EXPECT_EQ(page_address(read_run_options(Args{"shell", "--preview", "--screenshot", "a.png", "--state", "x"})),
            "installer.html?capture=1");
  EXPECT_EQ(page_address(read_run_options(Args{"shell", "--preview"})), "installer.html?preview=1");
  // The parameters come in a fixed order, not that of the command line. Each byte of a value's
  // UTF-8 form is escaped, plain letters too, so a character such as & in a title cannot start
  // another parameter: the first letter of the title becomes %D0%98 and the colon %3A.
  EXPECT_EQ(page_address(read_run_options(
                Args{"shell", "--title", "Игра: 2", "--preview", "--state", "done", "--layout", "compact"})),
            "installer.html?preview=1&layout=%63%6F%6D%70%61%63%74&state=%64%6F%6E%65"
            "&title=%D0%98%D0%B3%D1%80%D0%B0%3A%20%32");
}

TEST(CreationSize, CompactOnlyOutsideScreenshotRuns) {
  using Args = std::vector<std::string>;
  EXPECT_EQ(creation_size(read_run_options(Args{"shell", "--layout", "compact"})).width, 1120);
  // The layout name is matched by case; an unknown one gives the full size.
  EXPECT_EQ(creation_size(read_run_options(Args{"shell", "--layout", "Compact"})).width, 1280);
  EXPECT_EQ(creation_size(read_run_options(Args{"shell", "--layout", "compact", "--screenshot", "a.png"})).width, 1280);
}

class FakeControl : public platform::WindowControl {
 public:
  std::expected<void, std::string> minimize() override {
    ++minimized;
    return {};
  }
  std::expected<void, std::string> close() override {
    ++closed;
    return {};
  }
  int minimized = 0;
  int closed = 0;
};

TEST(WindowCommands, CloseIsRefusedWhileAnOperationRuns) {
  Session session;
  NoEvents events;
  const SystemServices services;
  FakeControl control;
  // The context refers to the session, so later changes of busy reach the commands without
  // rebuilding it.
  CommandContext context{session, events, services, &control};

  session.busy = true;
  const auto refused = close_window({}, context);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Дождитесь завершения операции");
  EXPECT_EQ(control.closed, 0);
  EXPECT_EQ(*minimize_window({}, context), Json(nullptr));
  EXPECT_EQ(control.minimized, 1);

  session.busy = false;
  EXPECT_EQ(*close_window({}, context), Json(nullptr));
  EXPECT_EQ(control.closed, 1);
}

TEST(WebViewDataFolder, RequiredInScreenshotRunsOnly) {
  using Args = std::vector<std::string>;
  // No folder is a valid answer here, distinct from an error. A screenshot profile without a
  // screenshot is ignored.
  for (const Args& args : {Args{"p"}, Args{"p", "--screenshot-profile", "x"}, Args{"p", "--preview"}}) {
    const auto folder = web_view_data_folder(read_run_options(args));
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, std::nullopt);
  }
  const std::string absolute = platform::path_text(std::filesystem::current_path() / "shots" / "profile");
  const auto given =
      web_view_data_folder(read_run_options(Args{"p", "--screenshot", "a.png", "--screenshot-profile", absolute}));
  ASSERT_TRUE(given);
  EXPECT_EQ(*given, std::optional<std::string>(absolute));
  // Adding a preview does not lift the need for a profile.
  const auto missing = web_view_data_folder(read_run_options(Args{"p", "--screenshot", "a.png", "--preview"}));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), kNoScreenshotProfile);
  // The folder the first window hands an elevated copy, in a normal run.
  const auto handed = web_view_data_folder(read_run_options(Args{"p", "--web-view-data", absolute}));
  ASSERT_TRUE(handed);
  EXPECT_EQ(*handed, std::optional<std::string>(absolute));
}

// The picture's path is taken against the working folder; the web view would
// take a relative data folder against the program's folder instead.
TEST(WebViewDataFolder, RelativeProfileIsTakenAgainstTheWorkingFolder) {
  // The non-ASCII name also checks that the path survives the conversion from UTF-8 and back.
  const auto given =
      web_view_data_folder(read_run_options({"p", "--screenshot", "a.png", "--screenshot-profile", "профиль"}));
  ASSERT_TRUE(given);
  EXPECT_EQ(*given, std::optional<std::string>(
                        platform::path_text(std::filesystem::current_path() / platform::to_path("профиль"))));
}

}  // namespace
}  // namespace installer
