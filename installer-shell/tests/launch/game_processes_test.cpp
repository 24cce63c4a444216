/*
 * Checks how a running game is recognised and how its start is confirmed. find_game_processes
 * filters a process snapshot by name and then by resolved image path; confirm_game_start repeats
 * such a look until an id outside the baseline appears, a look fails, a stop is requested or 30
 * seconds pass. FakeSystem supplies the tables for the first, ScriptedLooks the answers for the
 * second. ScriptedLooks and the code under test share one FakeClock, so the long waits take no
 * real time and the moment of each look can be checked.
 */
#include "launch/game_processes.h"

#include <gtest/gtest.h>

#include <map>

namespace installer {
namespace {

using namespace std::chrono_literals;
using platform::FileKind;
using platform::ProcessEntry;

TEST(ExecutableName, OnlyAsciiLettersFoldTheirCase) {
  EXPECT_TRUE(same_executable_name("Game.exe", "GAME.EXE"));
  EXPECT_TRUE(same_executable_name("game.exe", "Game.Exe"));
  // Cyrillic letters are compared as they stand, so a game named in them must match in case as
  // well. Spaces and punctuation must match too.
  EXPECT_FALSE(same_executable_name("Игра.exe", "ИГРА.exe"));
  EXPECT_FALSE(same_executable_name("game.exe", "game.exe "));
  EXPECT_FALSE(same_executable_name("game_exe", "game.exe"));
}

// Processes and final paths described by tables.
struct FakeSystem {
  std::map<std::string, std::string, std::less<>> final_paths;
  // Default-constructed, this is a successful snapshot with no processes, not an error.
  std::expected<std::vector<ProcessEntry>, std::string> snapshot;
  std::map<std::uint32_t, std::string> images;

  // The functions read final_paths through a pointer to this object, so later changes to the table
  // are seen and the object must outlive the query.
  FileQuery files() const {
    return {
        [this](std::string_view path) -> std::optional<std::string> {
          const auto it = final_paths.find(path);
          if (it == final_paths.end()) return std::nullopt;
          return it->second;
        },
        [](std::string_view) -> std::optional<FileKind> { return FileKind::regular_file; },
    };
  }
  ProcessQuery processes() const {
    return {
        [this] { return snapshot; },
        [this](std::uint32_t id) -> std::optional<std::string> {
          // An id without an entry plays a process whose image cannot be queried; the search must
          // skip it, not fail.
          const auto it = images.find(id);
          if (it == images.end()) return std::nullopt;
          return it->second;
        },
    };
  }
};

TEST(FindGameProcesses, KeepsOnlyProcessesWhoseImageIsTheExecutable) {
  FakeSystem system;
  system.final_paths = {
      {"/games/x/Game.exe", "/games/x/Game.exe"},
      {"/link/Game.exe", "/games/x/Game.exe"},        // a link to the game
      {"/other/Game.exe", "/other/Game.exe"},         // same name, other folder
      {"/games/x/GAME.EXE", "/games/x/GAME.EXE"},     // differs beyond the drive letter
  };
  // Ids 4 and 32 match directly. Id 8 matches because /link/Game.exe resolves to
  // /games/x/Game.exe. Id 24 has the game's image yet is left out by its name, and 28 passes the
  // name check but resolves to /games/x/GAME.EXE, a different path.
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
  system.images = {{4, "/games/x/Game.exe"},  {8, "/link/Game.exe"},     {12, "/other/Game.exe"},
                   {20, "/deleted/Game.exe"}, {24, "/games/x/Game.exe"}, {28, "/games/x/GAME.EXE"},
                   {32, "/games/x/Game.exe"}};
  const auto ids = find_game_processes("/games/x/Game.exe", system.files(), system.processes());
  ASSERT_TRUE(ids.has_value()) << ids.error();
  EXPECT_EQ(*ids, (ProcessIds{4, 8, 32}));
}

TEST(FindGameProcesses, FailuresHaveTheirTexts) {
  FakeSystem system;
  // final_paths is still empty, so both steps would fail here. The error for the executable wins;
  // the snapshot's text shows once the path resolves.
  system.snapshot = std::unexpected(std::string("Access is denied. (0x80070005)"));
  EXPECT_EQ(find_game_processes("/games/x/Game.exe", system.files(), system.processes()).error(),
            kGameExecutableUnavailable);
  system.final_paths = {{"/games/x/Game.exe", "/games/x/Game.exe"}};
  EXPECT_EQ(find_game_processes("/games/x/Game.exe", system.files(), system.processes()).error(),
            "Не удалось проверить запуск игры: Access is denied. (0x80070005)");
}

// A clock that only moves when the code under test sleeps.
struct FakeClock {
  std::chrono::steady_clock::time_point now{std::chrono::seconds(1000)};
  std::vector<std::chrono::milliseconds> sleeps;
  MonotonicClock clock() {
    return {[this] { return now; },
            [this](std::chrono::milliseconds pause) {
              // Time moves by exactly the pause asked for, so the number of looks can be
              // calculated.
              sleeps.push_back(pause);
              now += pause;
            }};
  }
};

// Answers looks from a list; the last answer repeats. Records when each look happened.
struct ScriptedLooks {
  // Must hold at least one answer before a look is made, since the index is clamped to the last
  // one.
  std::vector<std::expected<ProcessIds, std::string>> answers;
  std::vector<std::chrono::steady_clock::time_point> at;
  // Must be set before the first look, which reads the time through it.
  FakeClock* clock = nullptr;
  std::function<std::expected<ProcessIds, std::string>()> find() {
    return [this] {
      // The time is stored first, so at.size() - 1 is the index of this look. With two answers,
      // looks one, two and three read indexes 0, 1 and 1.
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
  // Id 7 vanishes in the third look and returns in the fourth. It is still in the baseline, so 11
  // is what confirms the start, after pauses at 0, 100 and 200 ms.
  ScriptedLooks looks{{ProcessIds{7}, ProcessIds{7}, ProcessIds{}, ProcessIds{7, 11}}, {}, &clock};
  const ProcessIds baseline{7};
  EXPECT_TRUE(confirm_game_start(looks.find(), baseline, clock.clock()).has_value());
  EXPECT_EQ(looks.at.size(), 4u);
  EXPECT_EQ(clock.sleeps, (std::vector<std::chrono::milliseconds>(3, 100ms)));
}

TEST(ConfirmGameStart, OnlyBaselineIdsFailAfterTheDeadline) {
  FakeClock clock;
  const auto start = clock.now;
  // The single answer repeats for all looks: 30 s in steps of 100 ms make 300 pauses, and the
  // immediate first look makes 301.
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
  // These 300 empty answers cover the looks from 0 to 29.9 s; the answer added next is given at
  // exactly 30 s.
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
  // The first look succeeds but finds nothing; the second fails and is not retried, hence two
  // looks in all.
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
    // One look is recorded when the second begins, so the stop arrives while that look is under
    // way.
    if (looks.at.size() == 1) closing.request_stop();
    return inner();
  };
  const auto outcome = confirm_game_start(find, baseline, clock.clock(), closing.get_token());
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), kLaunchWaitEnded);
  EXPECT_EQ(looks.at.size(), 2u);
  // The single pause lies between the two looks; after the stop there is no further one.
  EXPECT_EQ(clock.sleeps.size(), 1u);
}

}  // namespace
}  // namespace installer
