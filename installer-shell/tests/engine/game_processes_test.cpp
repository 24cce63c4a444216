#include "engine/game_processes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "platform/files.h"
#include "support/test_folder.h"

namespace installer {
namespace {

using namespace std::chrono_literals;
using installer::test_support::TestFolder;
using platform::path_text;
using platform::ProcessEntry;

TEST(ExecutableName, OnlyAsciiLettersFoldTheirCase) {
  EXPECT_TRUE(same_executable_name("Game.exe", "GAME.EXE"));
  EXPECT_TRUE(same_executable_name("game.exe", "Game.Exe"));
  EXPECT_FALSE(same_executable_name("Игра.exe", "ИГРА.exe"));
  EXPECT_FALSE(same_executable_name("game.exe", "game.exe "));
  EXPECT_FALSE(same_executable_name("game_exe", "game.exe"));
}

// Processes described by tables, their images files in a temporary folder.
struct FakeSystem {
  TestFolder root{"game-processes"};
  std::expected<std::vector<ProcessEntry>, std::string> snapshot;
  std::map<std::uint32_t, std::string> images;

  // The path of a file below the folder ("games/x/Game.exe"), made when asked.
  std::string file(std::string_view relative, bool make = true) const {
    const auto path = root.path() / platform::to_path(relative);
    if (make) {
      std::filesystem::create_directories(path.parent_path());
      std::ofstream(path) << "exe";
    }
    return path_text(path);
  }
  // A link to a file below the folder; false where links cannot be made.
  bool link(std::string_view relative, std::string_view target) const {
    const auto path = root.path() / platform::to_path(relative);
    std::filesystem::create_directories(path.parent_path());
    std::error_code error;
    std::filesystem::create_symlink(root.path() / platform::to_path(target), path, error);
    return !error;
  }
  ProcessQuery processes() const {
    return {
        [this] { return snapshot; },
        [this](std::uint32_t id) -> std::optional<std::string> {
          const auto it = images.find(id);
          if (it == images.end()) return std::nullopt;
          return it->second;
        },
    };
  }
};

TEST(FindGameProcesses, KeepsOnlyProcessesWhoseImageIsTheExecutable) {
  FakeSystem system;
  const std::string game = system.file("games/x/Game.exe");
  const bool linked = system.link("link/Game.exe", "games/x/Game.exe");  // a link to the game
  system.file("other/Game.exe");                                         // same name, other folder
  // Differs beyond the drive letter: another file where names keep their case.
  system.file("games/x/GAME.EXE");
  const bool case_kept = platform::final_path(system.file("games/x/GAME.EXE", false)) != platform::final_path(game);
  system.snapshot = std::vector<ProcessEntry>{
      {4, "Game.exe"},   // the game
      {8, "GAME.EXE"},   // name in other case, image through a link: the game
      {12, "Game.exe"},  // another folder
      {16, "Game.exe"},  // image cannot be queried
      {20, "Game.exe"},  // image that no longer resolves
      {24, "game.bin"},  // other name, never examined
      {28, "Game.exe"},  // image differing in case
      {32, "Game.exe"},  // the game again
  };
  system.images = {{4, game},
                   {8, system.file("link/Game.exe", false)},
                   {12, system.file("other/Game.exe", false)},
                   {20, system.file("deleted/Game.exe", false)},
                   {24, game},
                   {28, system.file("games/x/GAME.EXE", false)},
                   {32, game}};
  const auto ids = find_game_processes(game, system.processes());
  ASSERT_TRUE(ids.has_value()) << ids.error();
  // Where links or case-kept names cannot be had (Wine), those rows say
  // nothing of the rule and are left out of the expectation.
  ProcessIds expected{4};
  if (linked) expected.push_back(8);
  if (!case_kept) expected.push_back(28);
  expected.push_back(32);
  EXPECT_EQ(*ids, expected);
}

TEST(FindGameProcesses, FailuresHaveTheirTexts) {
  FakeSystem system;
  system.snapshot = std::unexpected(std::string("Access is denied. (0x80070005)"));
  EXPECT_EQ(find_game_processes(system.file("games/x/Game.exe", false), system.processes()).error(),
            kGameExecutableUnavailable);
  EXPECT_EQ(find_game_processes(system.file("games/x/Game.exe"), system.processes()).error(),
            "Не удалось проверить запуск игры: Access is denied. (0x80070005)");
}

// A clock that only moves when the code under test sleeps.
struct FakeClock {
  std::chrono::steady_clock::time_point now{std::chrono::seconds(1000)};
  std::vector<std::chrono::milliseconds> sleeps;
  MonotonicClock clock() {
    return {[this] { return now; },
            [this](std::chrono::milliseconds pause) {
              sleeps.push_back(pause);
              now += pause;
            }};
  }
};

// Answers looks from a list; the last answer repeats. Records when each look happened.
struct ScriptedLooks {
  std::vector<std::expected<ProcessIds, std::string>> answers;
  std::vector<std::chrono::steady_clock::time_point> at;
  FakeClock* clock = nullptr;
  std::function<std::expected<ProcessIds, std::string>()> find() {
    return [this] {
      at.push_back(clock->now);
      return answers[std::min(at.size() - 1, answers.size() - 1)];
    };
  }
};

TEST(ConfirmGameStart, FirstLookIsImmediate) {
  FakeClock clock;
  ScriptedLooks looks{{ProcessIds{7, 9}}, {}, &clock};
  const ProcessIds baseline{7};
  EXPECT_TRUE(confirm_game_start(looks.find(), baseline, clock.clock()).has_value());
  EXPECT_EQ(looks.at.size(), 1u);
  EXPECT_TRUE(clock.sleeps.empty());
}

TEST(ConfirmGameStart, LooksEvery100msUntilANewIdAppears) {
  FakeClock clock;
  ScriptedLooks looks{{ProcessIds{7}, ProcessIds{7}, ProcessIds{}, ProcessIds{7, 11}}, {}, &clock};
  const ProcessIds baseline{7};
  EXPECT_TRUE(confirm_game_start(looks.find(), baseline, clock.clock()).has_value());
  EXPECT_EQ(looks.at.size(), 4u);
  EXPECT_EQ(clock.sleeps, (std::vector<std::chrono::milliseconds>(3, 100ms)));
}

TEST(ConfirmGameStart, OnlyBaselineIdsFailAfterTheDeadline) {
  FakeClock clock;
  const auto start = clock.now;
  ScriptedLooks looks{{ProcessIds{7}}, {}, &clock};
  const ProcessIds baseline{7};
  const auto outcome = confirm_game_start(looks.find(), baseline, clock.clock());
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), kStartNotConfirmed);
  // Looks at 0, 100 ms, ... 30 s: the one at the deadline still counts.
  EXPECT_EQ(looks.at.size(), 301u);
  EXPECT_EQ(looks.at.back() - start, 30s);
}

TEST(ConfirmGameStart, AStartSeenByTheLookAtTheDeadlineIsConfirmed) {
  FakeClock clock;
  ScriptedLooks looks;
  looks.clock = &clock;
  looks.answers.assign(300, ProcessIds{});
  looks.answers.push_back(ProcessIds{5});
  EXPECT_TRUE(confirm_game_start(looks.find(), {}, clock.clock()).has_value());
  EXPECT_EQ(looks.at.size(), 301u);
}

TEST(ConfirmGameStart, AGameThatEndedBeforeTheFirstLookIsNotConfirmed) {
  FakeClock clock;
  ScriptedLooks looks{{ProcessIds{}}, {}, &clock};
  EXPECT_EQ(confirm_game_start(looks.find(), {}, clock.clock()).error(), kStartNotConfirmed);
}

TEST(ConfirmGameStart, AFailedLookEndsTheWaitWithItsText) {
  FakeClock clock;
  ScriptedLooks looks{{ProcessIds{}, std::unexpected(std::string(kGameExecutableUnavailable))}, {}, &clock};
  EXPECT_EQ(confirm_game_start(looks.find(), {}, clock.clock()).error(), kGameExecutableUnavailable);
  EXPECT_EQ(looks.at.size(), 2u);
}

TEST(ConfirmGameStart, AStopRequestEndsTheWaitAfterTheLookInHand) {
  FakeClock clock;
  std::stop_source closing;
  ScriptedLooks looks{{ProcessIds{7}, ProcessIds{7}}, {}, &clock};
  const ProcessIds baseline{7};
  // The window closes during the second look.
  auto find = [&looks, &closing, inner = looks.find()] {
    if (looks.at.size() == 1) closing.request_stop();
    return inner();
  };
  const auto outcome = confirm_game_start(find, baseline, clock.clock(), closing.get_token());
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), kLaunchWaitEnded);
  EXPECT_EQ(looks.at.size(), 2u);
  EXPECT_EQ(clock.sleeps.size(), 1u);
}

}  // namespace
}  // namespace installer
