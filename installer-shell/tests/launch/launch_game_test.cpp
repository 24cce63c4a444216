/*
 * Checks a launch from package.json to a confirmed process. run_launch_work reads the record, has
 * discovery find the game's folder, resolves the executable, then opens a store's address or
 * starts the program, and waits for a process that was not there before. launch_game puts the
 * Session's checks in front of that work and turns its result into a command answer. FakeMachine
 * records what was opened, started and discovered, so the tests can tell how far a launch got; the
 * closing test runs on the real system with a small probe program as the game.
 */
#include "launch/launch_game.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <thread>

#include "../discovery/memory_registry.h"
#include "platform/files.h"
#include "platform/shell_open.h"
#include "support/launch_machine.h"
#include "support/test_folder.h"
#include "text/unicode.h"

namespace installer {
namespace {

using installer::test_support::TestFolder;
using platform::path_text;
using platform::ProcessEntry;

void write(const std::filesystem::path& file, std::string_view text) {
  std::filesystem::create_directories(file.parent_path());
  // Binary mode keeps each "\n" a single byte on Windows too, so the files hold exactly the given
  // text.
  std::ofstream(file, std::ios::binary) << text;
}

// The values go into the JSON unescaped, so callers escape for both languages: "bin\\\\Game.exe"
// in C++ is bin\\Game.exe in the file and bin\Game.exe once parsed.
std::string package_json(std::string_view steam_app_id, std::string_view executable) {
  return R"({"title": "x", "game": {"validationFiles": ["bin/Game.exe"], "steamAppId": ")" + std::string(steam_app_id) +
         R"(", "buildId": "", "executable": ")" + std::string(executable) + R"("}})";
}

// One game folder for the whole test program, holding bin/Game.exe.
const std::string& game_folder() {
  // Function statics are built once, on the first call, in this order; the folder below needs root
  // to exist already.
  static const TestFolder root("launch-games");
  static const std::string folder = [] {
    write(root.path() / "x" / "bin" / "Game.exe", "exe");
    return path_text(root.path() / "x");
  }();
  return folder;
}

// The folder a started game runs in: the executable's, as resolved.
std::string game_bin_folder() {
  // The game is started by its final path, so the expected folder is resolved as well; the plain
  // path would differ if the test folder were reached through a link.
  return path_text(platform::to_path(platform::final_path(game_folder()).value()) / "bin");
}

// The kit's launch machine with the game folder holding bin/Game.exe,
// found by discovery unless told otherwise.
struct FakeMachine : test_support::LaunchMachine {
  FakeMachine() {
    // Stored as a final path, because that is what the launch starts and what its process is
    // recognised by.
    game = platform::final_path(path_text(platform::to_path(game_folder()) / "bin" / "Game.exe")).value();
  }
  // This label belongs to no store, so by default the game is started directly.
  std::optional<GameCandidate> discovered = GameCandidate{game_folder(), "Отдельная игра"};
  // One entry for each discovery call. An empty list proves that a launch was refused before it
  // looked for the game.
  std::vector<std::string> discovered_with;

  // The discover function keeps a pointer to this machine and reads `discovered` when called. A
  // test can thus change the answer up to the launch, but the machine must outlive the services.
  LaunchServices services() {
    wire();
    const auto discover = [this](const GameRecord&, const std::string& folder) {
      discovered_with.push_back(folder);
      return discovered;
    };
    return {system, discover, {}};
  }
};

class LaunchWork : public ::testing::Test {
 protected:
  TestFolder assets{"launch-assets"};
  FakeMachine machine;

  // Writes the package anew for each run. /installed/here need not exist: it is merely passed to
  // discovery, whose answer names the real game folder.
  std::expected<void, std::string> run(std::string_view package) {
    write(assets.path() / "package.json", package);
    return run_launch_work(path_text(assets.path()), "/installed/here", machine.services());
  }
};

TEST(SteamLaunchAddress, OnlyForSteamFoldersWithADigitsId) {
  // The label must match "Steam" exactly, including case, and the id must consist of one or more
  // digits. Anything else gives no address, and the launch falls back to starting the program.
  EXPECT_EQ(steam_launch_address("Steam", "3141590"), "steam://run/3141590");
  EXPECT_EQ(steam_launch_address("Steam", ""), std::nullopt);
  EXPECT_EQ(steam_launch_address("Steam", "31a"), std::nullopt);
  EXPECT_EQ(steam_launch_address("Steam", " 31"), std::nullopt);
  EXPECT_EQ(steam_launch_address("steam", "31"), std::nullopt);
  EXPECT_EQ(steam_launch_address("GOG", "31"), std::nullopt);
  EXPECT_EQ(steam_launch_address("Отдельная игра", "31"), std::nullopt);
}

TEST(GameExecutableText, MissingOrNotATextIsEmpty) {
  EXPECT_EQ(game_executable_text(Json::parse(R"({"game": {"executable": "bin/Game.exe"}})")), "bin/Game.exe");
  EXPECT_EQ(game_executable_text(Json::parse(R"({"game": {"executable": 5}})")), "");
  EXPECT_EQ(game_executable_text(Json::parse(R"({"game": {}})")), "");
  // A "game" that is an array, or a root that is one, is also read as having no executable instead
  // of raising an error.
  EXPECT_EQ(game_executable_text(Json::parse(R"({"game": []})")), "");
  EXPECT_EQ(game_executable_text(Json::parse(R"([1])")), "");
}

TEST_F(LaunchWork, StartsThroughSteamOnlyForSteamFoldersWithADigitsId) {
  struct Case {
    std::string_view label;
    std::string_view steam_app_id;
    bool through_steam;
  };
  const Case cases[] = {
      {"Steam", "3141590", true}, {"Steam", "", false},      {"Steam", "31a4", false},
      {"GOG", "3141590", false},  {"EGS", "3141590", false},
  };
  for (const auto& c : cases) {
    // A fresh machine for each case empties the logs; otherwise addresses and starts of earlier
    // cases would be counted again.
    machine = FakeMachine{};
    machine.discovered = GameCandidate{game_folder(), std::string(c.label)};
    const auto outcome = run(package_json(c.steam_app_id, "bin\\\\Game.exe"));
    ASSERT_TRUE(outcome.has_value()) << c.label << " " << c.steam_app_id << ": " << outcome.error();
    // Exactly one way may be used: opening the address and also starting the program could run the
    // game twice.
    if (c.through_steam) {
      EXPECT_EQ(machine.opened, std::vector<std::string>{"steam://run/" + std::string(c.steam_app_id)});
      EXPECT_TRUE(machine.started.empty());
    } else {
      EXPECT_TRUE(machine.opened.empty()) << c.label << " " << c.steam_app_id;
      ASSERT_EQ(machine.started.size(), 1u);
      // Each start is recorded as the program and the folder it runs in, here the final path of
      // Game.exe and its bin folder.
      EXPECT_EQ(machine.started[0].first, machine.game);
      EXPECT_EQ(machine.started[0].second, game_bin_folder());
    }
    EXPECT_EQ(machine.discovered_with, std::vector<std::string>{"/installed/here"});
  }
}

// A store whose start needs its own records reads them through the
// services' registry: Ubisoft Connect's key for the game's folder gives the
// address the shell opens.
TEST_F(LaunchWork, StartsAUbisoftConnectGameThroughItsAddressFromItsRecord) {
  testing::MemoryRegistry registry;
  // The recorded folder ends in a slash while the discovered one does not, so the two must be
  // matched as paths, not as equal text. The key's last element, 1803, becomes the id in the
  // address.
  testing::MemoryRegistry::set_text(
      registry.key(platform::RegistryRoot::local_machine, platform::RegistryView::wow64_32,
                   u"Software\\Ubisoft\\Launcher\\Installs\\1803"),
      u"InstallDir", utf8_to_utf16(game_folder() + "/"));
  // The machine just borrows the registry, so it has to live until run() returns.
  machine.system.registry = &registry;
  machine.discovered = GameCandidate{game_folder(), "Ubisoft Connect"};
  const auto outcome = run(package_json("", "bin\\\\Game.exe"));
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  EXPECT_EQ(machine.opened, std::vector<std::string>{"uplay://launch/1803"});
  EXPECT_TRUE(machine.started.empty());
}

TEST_F(LaunchWork, EachFailureHasItsText) {
  EXPECT_EQ(run("{\"game\": \n  oops}").error(), parse_json("{\"game\": \n  oops}").error());
  // The second line is two spaces and then "oops", so the first bad character stands in column 3.
  EXPECT_TRUE(run("{\"game\": \n  oops}").error().ends_with(" at line 2 column 3"));
  EXPECT_EQ(run(R"({"title": "no game"})").error(), kGameRecordMissing);
  // validationFiles is present, so it is the null steamAppId that makes the record count as
  // missing. With "" instead, as three lines below, the record is accepted and the missing
  // executable is reported.
  EXPECT_EQ(run(R"({"game": {"validationFiles": ["a"], "steamAppId": null}})").error(), kGameRecordMissing);
  EXPECT_EQ(run(package_json("", "..\\\\other.exe")).error(), kNoGameExecutable);
  EXPECT_EQ(run(package_json("", "game")).error(), kNoGameExecutable);
  EXPECT_EQ(run(R"({"game": {"validationFiles": ["a"], "steamAppId": ""}})").error(), kNoGameExecutable);
  EXPECT_EQ(run(package_json("", "bin/Other.exe")).error(), kGameExecutableNotFound);

  // The record and the executable's text are good here; with no folder discovered, the launch ends
  // before anything is started.
  machine.discovered = std::nullopt;
  EXPECT_EQ(run(package_json("", "bin/Game.exe")).error(), kGameFolderUnavailable);

  machine = FakeMachine{};
  machine.discovered = GameCandidate{game_folder(), "Steam"};
  // The shell's own text is dropped in favour of the fixed Steam message, whereas a failed direct
  // start below keeps the system's text behind a prefix.
  machine.open_answer = std::unexpected(std::string("no handler for steam"));
  EXPECT_EQ(run(package_json("42", "bin/Game.exe")).error(), kSteamLaunchFailed);

  machine = FakeMachine{};
  machine.start_answer = std::unexpected(std::string("Access is denied. (os error 5)"));
  EXPECT_EQ(run(package_json("", "bin/Game.exe")).error(), "Не удалось запустить игру: Access is denied. (os error 5)");

  // An elevated run without a desktop shell says so, whichever way the game starts.
  const std::string no_desktop(platform::kNoDesktopShell);
  machine = FakeMachine{};
  // This text is passed on unchanged, without the prefix a direct start gets or the Steam message
  // that replaces other errors.
  machine.start_answer = std::unexpected(no_desktop);
  EXPECT_EQ(run(package_json("", "bin/Game.exe")).error(), no_desktop);
  machine = FakeMachine{};
  machine.discovered = GameCandidate{game_folder(), "Steam"};
  machine.open_answer = std::unexpected(no_desktop);
  EXPECT_EQ(run(package_json("42", "bin/Game.exe")).error(), no_desktop);
}

TEST_F(LaunchWork, UnreadablePackageGivesTheSystemTextAlone) {
  const auto outcome = run_launch_work(path_text(assets.path() / "gone"), "/games/x", machine.services());
  ASSERT_FALSE(outcome.has_value());
  // The system's text carries its error number, and no introduction of the launcher's is put
  // before it.
  EXPECT_NE(outcome.error().find(" (os error "), std::string::npos) << outcome.error();
  EXPECT_EQ(outcome.error().find("Не удалось"), std::string::npos) << outcome.error();
}

TEST_F(LaunchWork, ARunningInstanceIsNotTakenForTheNewOne) {
  machine.add_game_process();
  machine.start_adds_process = false;  // the game only brings its old window forward
  const auto start = machine.now;
  // The ids running before the start form the baseline, so the old instance does not count and the
  // wait runs its full 30 s on the machine's clock.
  EXPECT_EQ(run(package_json("", "bin/Game.exe")).error(), kStartNotConfirmed);
  EXPECT_EQ(machine.now - start, std::chrono::seconds(30));

  machine = FakeMachine{};
  machine.add_game_process();
  // Now the start adds a second process. Had the baseline been taken after the start, the new id
  // would be in it and the launch would fail.
  EXPECT_TRUE(run(package_json("", "bin/Game.exe")).has_value());
  EXPECT_EQ(machine.running.size(), 2u);
}

class LaunchGameCommand : public ::testing::Test {
 protected:
  TestFolder assets{"launch-command"};
  Session session;
  FakeMachine machine;

  void SetUp() override {
    write(assets.path() / "package.json", package_json("", "bin/Game.exe"));
    session.options.assets_folder = path_text(assets.path());
  }
  // The guard is a temporary, so the lock is free again when the statement ends and the launch can
  // take it.
  void install(std::string folder) { **session.installed_game_folder.lock() = std::move(folder); }
  void poison() {
    try {
      // The guard needs a name to live until the throw. It is then released while the exception
      // unwinds, which marks the lock as poisoned; an unnamed guard would already be gone.
      auto guard = session.installed_game_folder.lock();
      throw std::runtime_error("a task failed");
    } catch (const std::runtime_error&) {
    }
  }
  // Builds the services anew for each launch, while the Session stays the same, so a test can
  // launch twice in a row.
  CommandAnswer launch() {
    const LaunchServices services = machine.services();
    return launch_game(session, services);
  }
};

TEST_F(LaunchGameCommand, SucceedsWithNullAfterAnInstallation) {
  install("/games/x");
  const auto answer = launch();
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_TRUE(answer->is_null());
  EXPECT_EQ(machine.discovered_with, std::vector<std::string>{"/games/x"});
  // Nothing in the Session changes: a second launch starts another instance.
  EXPECT_TRUE(launch().has_value());
  EXPECT_EQ(machine.started.size(), 2u);
}

TEST_F(LaunchGameCommand, RefusesInPreviewScreenshotAndWhileBusyBeforeLookingAtTheLock) {
  install("/games/x");
  // With the lock poisoned from the start, each kLaunchUnavailable below shows that its check came
  // before the lock was touched. The conditions are set one at a time; once all are cleared, the
  // poisoned lock itself is reported.
  poison();
  session.options.preview = true;
  EXPECT_EQ(launch().error(), kLaunchUnavailable);
  session.options.preview = false;
  session.options.screenshot_target = "/tmp/shot.png";
  EXPECT_EQ(launch().error(), kLaunchUnavailable);
  session.options.screenshot_target.reset();
  session.busy = true;
  EXPECT_EQ(launch().error(), kLaunchUnavailable);
  session.busy = false;
  EXPECT_EQ(launch().error(), kPoisonedLock);
  EXPECT_TRUE(machine.discovered_with.empty());
}

TEST_F(LaunchGameCommand, RefusesWithoutAnInstallationInThisRun) {
  // The package written by SetUp is valid, so the missing installation alone causes the refusal.
  EXPECT_EQ(launch().error(), kFinishInstallationFirst);
  EXPECT_TRUE(machine.discovered_with.empty());
}

TEST_F(LaunchGameCommand, AnAbortedLaunchWorkBecomesAText) {
  install("/games/x");
  LaunchServices services = machine.services();
  // Replaces discovery with one that throws. The exception must not leave launch_game; its what()
  // text is appended, giving the aborted message followed by ": discovery broke".
  services.discover = [](const GameRecord&, const std::string&) -> std::optional<GameCandidate> {
    throw std::runtime_error("discovery broke");
  };
  const auto answer = launch_game(session, services);
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), std::string(kLaunchWorkAborted) + ": discovery broke");
}

// The whole launch on this machine: the probe program plays the game.
TEST(LaunchGameOnThisSystem, StartsTheGameDirectlyAndSeesIt) {
  TestFolder root("launch-system");
  // The space in the name checks that the path reaches the new process whole and is not split into
  // arguments.
  const auto game = root.path() / "Game Folder";
  std::filesystem::create_directories(game / "bin");
  // A relative PROCESS_PROBE is looked up from the current directory, so the test has to run where
  // the probe can be found.
  std::filesystem::copy_file(std::filesystem::current_path() / PROCESS_PROBE, game / "bin" / "Game.exe");
  // Adds the owner's execute bit and leaves the others as they are; without it a Unix system would
  // refuse to start the copy.
  std::filesystem::permissions(game / "bin" / "Game.exe", std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  // The package names this file among its validationFiles, and this test uses real discovery, so
  // it must exist in the game's folder.
  write(game / "data" / "core.pak", "pak");
  write(
      root.path() / "assets" / "package.json",
      R"({"game": {"validationFiles": ["bin/Game.exe", "data/core.pak"], "steamAppId": "", "executable": "bin/Game.exe"}})");

  Session session;
  session.options.assets_folder = path_text(root.path() / "assets");
  **session.installed_game_folder.lock() = path_text(game);
  const SystemServices services = system_services(nullptr);
  const auto answer = launch_game(session, launch_services(services));
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_TRUE(answer->is_null());
  std::this_thread::sleep_for(std::chrono::seconds(5));  // the probe ends before its folder goes
}

}  // namespace
}  // namespace installer
