#include "engine/restart_elevated.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/run_operation.h"
#include "kernel/run_options.h"
#include "platform/elevation.h"
#include "platform/files.h"
#include "support/test_folder.h"

namespace installer {
namespace {

struct PromptStandIn {
  static PromptStandIn with(bool available, bool elevated, std::expected<void, std::string> answer = {}) {
    PromptStandIn prompt;
    prompt.available = available;
    prompt.elevated = elevated;
    prompt.answer = std::move(answer);
    return prompt;
  }

  bool available = true;
  bool elevated = false;
  std::expected<void, std::string> answer{};
  int prompts = 0;
  std::vector<std::string> arguments{};

  ElevationServices services() {
    return {[this] { return available; }, [this] { return elevated; }, [] { return false; },
            [this](const std::vector<std::string>& given) {
              ++prompts;
              arguments = given;
              return answer;
            }};
  }
};

TEST(RestartElevated, AsksOnceWhenItMayAndPassesARefusalOn) {
  struct Case {
    const char* name;
    PromptStandIn prompt;
    bool busy;
    bool preview;
    std::optional<std::string> error;
    int prompts;
  };
  const std::string refused(platform::kElevationRefused);
  const std::string ended(platform::kElevatedCopyEnded);
  const std::string no_window(platform::kElevatedCopyNoWindow);
  const Case cases[] = {
      {"restarted", PromptStandIn::with(true, false), false, false, std::nullopt, 1},
      {"the new copy ended first", PromptStandIn::with(true, false, std::unexpected(ended)), false, false, ended, 1},
      {"the new copy showed no window", PromptStandIn::with(true, false, std::unexpected(no_window)), false, false,
       no_window, 1},
      {"refused prompt", PromptStandIn::with(true, false, std::unexpected(refused)), false, false, refused, 1},
      {"other failure", PromptStandIn::with(true, false, std::unexpected(std::string("x (os error 2)"))), false, false,
       "x (os error 2)", 1},
      {"already elevated", PromptStandIn::with(true, true), false, false, std::string(kAlreadyElevated), 0},
      {"no elevation here", PromptStandIn::with(false, false), false, false,
       std::string(platform::kElevationUnavailable), 0},
      {"operation running", PromptStandIn::with(true, false), true, false, std::string(kOperationRunning), 0},
      {"preview run", PromptStandIn::with(true, false), false, true, std::string(platform::kElevationUnavailable), 0},
  };
  for (const Case& c : cases) {
    Session session;
    session.busy = c.busy;
    session.options.preview = c.preview;
    PromptStandIn prompt = c.prompt;
    const auto answer = restart_elevated(session, prompt.services(), "");
    EXPECT_EQ(prompt.prompts, c.prompts) << c.name;
    if (c.error) {
      ASSERT_FALSE(answer.has_value()) << c.name;
      EXPECT_EQ(answer.error(), *c.error) << c.name;
    } else {
      ASSERT_TRUE(answer.has_value()) << c.name;
      EXPECT_TRUE(answer->is_null());
    }
  }
}

// The new copy starts from what it is handed, not from this run's command
// line: on a standard account it is another account, which has neither
// this account's store records nor its mapped drives.
TEST(RestartElevated, HandsTheNewCopyThePackageTheEngineTheModeAndTheFolderInTheField) {
  Session session;
  session.options.assets_folder = "pkg";
  session.options.engine = "engine.exe";
  session.options.mode = "uninstall";
  session.options.game_root = "given";
  session.options.title = "Перевод";
  PromptStandIn prompt;
  ASSERT_TRUE(restart_elevated(session, prompt.services(), "D:\\Игры\\Game"));
  const auto full = [](const char* path) { return platform::path_text(std::filesystem::absolute(path)); };
  ASSERT_EQ(prompt.arguments.size(), 10u);
  EXPECT_EQ(prompt.arguments[0], "--assets");
  EXPECT_EQ(prompt.arguments[1], full("pkg"));
  EXPECT_EQ(prompt.arguments[2], "--engine");
  EXPECT_EQ(prompt.arguments[3], full("engine.exe"));
  EXPECT_EQ(prompt.arguments[4], "--mode");
  EXPECT_EQ(prompt.arguments[5], "uninstall");
  EXPECT_EQ(prompt.arguments[6], "--game-root");
  EXPECT_EQ(platform::to_path(prompt.arguments[7]).filename(), platform::to_path("D:\\Игры\\Game").filename());
  EXPECT_EQ(prompt.arguments[8], "--title");
  EXPECT_EQ(prompt.arguments[9], "Перевод");

  // An empty field: the folder this run was given.
  PromptStandIn again;
  ASSERT_TRUE(restart_elevated(session, again.services(), ""));
  EXPECT_EQ(again.arguments[7], full("given"));
  // What the new copy reads back is this run's package, engine, mode and folder.
  const RunOptions read = read_run_options([&] {
    std::vector<std::string> line = {"installer.exe"};
    line.insert(line.end(), again.arguments.begin(), again.arguments.end());
    return line;
  }());
  EXPECT_EQ(read.assets_folder, full("pkg"));
  EXPECT_EQ(read.engine, full("engine.exe"));
  EXPECT_EQ(read.mode, "uninstall");
  EXPECT_EQ(read.game_root, full("given"));
  EXPECT_EQ(read.title, "Перевод");
}

TEST(RestartElevated, APackedProgramsNewCopyUnpacksItsOwnPackageAndEngine) {
  // The unpacked folder is removed when this run ends: the new copy is
  // given the mode and the game folder, and the packed file it is to
  // unpack when this run was asked to open one rather than being it.
  const std::string game = platform::path_text(std::filesystem::absolute(platform::to_path("/games/Игра")));
  struct Case {
    const char* what;
    std::optional<std::string> opened;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"its own payload", std::nullopt, {"--mode", "uninstall", "--game-root", game}},
      {"a packed file opened",
       "Загрузки/Русификатор-setup",
       {platform::path_text(std::filesystem::absolute(platform::to_path("Загрузки/Русификатор-setup"))), "--mode",
        "uninstall", "--game-root", game}},
  };
  for (const Case& c : cases) {
    Session session;
    session.options.assets_folder = "/tmp/lumetra-installer-unpack-1/package";
    session.options.engine = "/tmp/lumetra-installer-unpack-1/engine/lumetra-engine";
    session.options.unpacked = true;
    session.options.opened = c.opened;
    session.options.mode = "uninstall";
    PromptStandIn prompt;
    ASSERT_TRUE(restart_elevated(session, prompt.services(), "/games/Игра")) << c.what;
    EXPECT_EQ(prompt.arguments, c.arguments) << c.what;
    // The new copy reads the file back as the one to open.
    std::vector<std::string> line = {"prog"};
    line.insert(line.end(), prompt.arguments.begin(), prompt.arguments.end());
    EXPECT_EQ(read_run_options(line).opened, c.opened ? std::optional(c.arguments[0]) : std::nullopt) << c.what;
  }
}

// The new copy's web view keeps its data in a folder this run makes with
// its own account's rights, handed on by name, since the web view's own
// processes run with the desktop user's rights whoever the copy runs as.
TEST(RestartElevated, MakesTheNewCopysWebViewDataFolderAndHandsItOn) {
  test_support::TestFolder profile("restart-data");
  struct Case {
    const char* what;
    std::filesystem::path folder;
    bool made;
  };
  const Case cases[] = {
      {"a new folder", profile.path() / "dev.tallowen.installer.elevated", true},
      {"one an earlier run made", profile.path() / "dev.tallowen.installer.elevated", true},
      {"beyond a missing folder", profile.path() / "missing" / "data", false},
  };
  for (const Case& c : cases) {
    Session session;
    session.options.assets_folder = "pkg";
    session.options.elevated_data_folder = platform::path_text(c.folder);
    PromptStandIn prompt;
    const auto answer = restart_elevated(session, prompt.services(), "");
    EXPECT_EQ(answer.has_value(), c.made) << c.what;
    if (!c.made) {
      EXPECT_EQ(prompt.prompts, 0) << c.what << ": no copy without its folder";
      continue;
    }
    EXPECT_TRUE(std::filesystem::is_directory(c.folder)) << c.what;
    std::vector<std::string> line = {"prog"};
    line.insert(line.end(), prompt.arguments.begin(), prompt.arguments.end());
    const RunOptions read = read_run_options(line);
    EXPECT_EQ(read.web_view_data, platform::path_text(c.folder)) << c.what;
  }
}

}  // namespace
}  // namespace installer
