// The game's start on Linux: a GOG or Epic game that Heroic installed starts
// through Heroic's address, and a Windows game run by Wine is seen by the
// Windows path Wine shows as its process's first argument.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>

#include "kernel/wine.h"
#include "launch/launch_game.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "support/launch_machine.h"
#include "support/test_folder.h"

namespace installer {
namespace {

using installer::test_support::TestFolder;
using platform::path_text;
using platform::ProcessEntry;

void write(const std::filesystem::path& file, std::string_view text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

TEST(FindGameProcessesUnderWine, TheWineLoadersFirstArgumentNamesTheGame) {
  const TestFolder root("wine-processes");
  write(root.path() / "games/x/bin/Game.exe", "MZ");
  write(root.path() / "games/y/bin/Game.exe", "MZ");
  const std::string game = platform::final_path(path_text(root.path() / "games/x/bin/Game.exe")).value();
  const std::string other = path_text(root.path() / "games/y/bin/Game.exe");
  std::map<std::uint32_t, std::string> arguments = {
      {1, to_wine_path(game)},                      // the game, in Wine's drive form
      {2, game},                                    // the game, started by its Linux path
      {3, to_wine_path(other)},                     // the same name in another folder
      {4, "C:\\windows\\system32\\services.exe"},   // Wine's own service
      {5, to_wine_path(game)},                      // not a Wine process at all
      {7, "Z:" + to_wine_path(game).substr(2, 3)},  // cut short
      {8, "/usr/lib/wine/wineserver"},              // Wine's server
  };
  const std::vector<ProcessEntry> entries = {
      {1, "wine64-preloader"}, {2, "wine-preloader"}, {3, "wine64-preloader"}, {4, "wine64"}, {5, "bash"}, {6, "wine"},
      {7, "wine64-preloader"}, {8, "wineserver"},
  };
  ProcessQuery processes{
      [&] { return std::expected<std::vector<ProcessEntry>, std::string>(entries); },
      [](std::uint32_t) -> std::optional<std::string> { return "/usr/lib/wine/wine64-preloader"; },
      [&](std::uint32_t id) -> std::optional<std::string> {
        const auto it = arguments.find(id);
        if (it == arguments.end()) return std::nullopt;  // 6: the argument cannot be read
        return it->second;
      },
  };
  EXPECT_EQ(find_game_processes(game, processes), (ProcessIds{1, 2}));
  // Where the system shows no command lines, only images count.
  processes.program_argument = nullptr;
  EXPECT_EQ(find_game_processes(game, processes), ProcessIds{});
}

TEST(FindGameProcessesUnderWine, FlatpakSteamsHomeAndProtonsSDriveNameTheGameToo) {
  const TestFolder root("wine-elsewhere");
  // The Flatpak Steam's library on the host, and a library elsewhere.
  const std::string flatpak_game = "home/p/.var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/common/G";
  write(root.path() / flatpak_game / "game64.exe", "MZ");
  const std::string game = platform::final_path(path_text(root.path() / flatpak_game / "game64.exe")).value();
  const std::string host_home = platform::final_path(path_text(root.path() / "home/p")).value();
  const std::string inside = host_home + "/.local/share/Steam/steamapps/common/G/game64.exe";
  const std::map<std::uint32_t, std::string> arguments = {
      {1, to_wine_path(inside)},     // inside the Flatpak: its home is the host's ~/.var/app/...
      {2, "S:\\G\\game64.exe"},      // Proton's S: drive
      {3, "s:/G/game64.exe"},        // either case, either slash
      {4, "S:\\Other\\game64.exe"},  // another game's folder
      {5, to_wine_path(host_home + "/.local/share/Steam/steamapps/common/H/game64.exe")},  // another game
      {6, "C:\\G\\game64.exe"},                                                            // not a drive Proton maps
  };
  const std::vector<ProcessEntry> entries = {{1, "wine64-preloader"}, {2, "wine64-preloader"}, {3, "wine-preloader"},
                                             {4, "wine64-preloader"}, {5, "wine64-preloader"}, {6, "wine64"}};
  const ProcessQuery processes{
      [&] { return std::expected<std::vector<ProcessEntry>, std::string>(entries); },
      [](std::uint32_t) -> std::optional<std::string> { return "/usr/lib/wine/wine64-preloader"; },
      [&](std::uint32_t id) -> std::optional<std::string> { return arguments.at(id); },
  };
  EXPECT_EQ(find_game_processes(game, processes), (ProcessIds{1, 2, 3}));
}

// A game started by its Windows path (a bottle's program, a game's own
// launcher, Proton's steam.exe) shows C:\... or another drive: resolved
// through the links of its prefix's dosdevices, as Wine keeps them.
TEST(FindGameProcessesUnderWine, AnyDriveOfTheGamesPrefixNamesTheGame) {
  const TestFolder root("wine-drives");
  const auto prefix = root.path() / "Games/ashen";
  write(prefix / "system.reg", "WINE REGISTRY Version 2\n");
  write(prefix / "drive_c/GOG Games/Ashen/Game.exe", "MZ");
  write(prefix / "drive_c/Other/Game.exe", "MZ");
  std::filesystem::create_directories(prefix / "dosdevices");
  std::filesystem::create_directory_symlink("../drive_c", prefix / "dosdevices/c:");
  std::filesystem::create_directory_symlink(prefix / "drive_c/GOG Games", prefix / "dosdevices/d:");
  std::filesystem::create_directory_symlink("/", prefix / "dosdevices/z:");
  const std::string game = platform::final_path(path_text(prefix / "drive_c/GOG Games/Ashen/Game.exe")).value();
  const std::map<std::uint32_t, std::string> arguments = {
      {1, "C:\\GOG Games\\Ashen\\Game.exe"},  // Wine's C:
      {2, "c:/GOG Games/Ashen/Game.exe"},     // either case, either slash
      {3, "C:\\GOG GAMES\\ASHEN\\GAME.EXE"},  // as Wine finds it, in any letter case
      {4, "D:\\Ashen\\Game.exe"},             // a drive the player mapped
      {5, "E:\\Ashen\\Game.exe"},             // a drive the prefix lacks
      {6, "C:\\Other\\Game.exe"},             // the same name in another folder
      {7, "C:"},                              // no path
      {8, "C:\\GOG Games\\Ashen"},            // the folder
      {9, "1:\\GOG Games\\Ashen\\Game.exe"},  // no drive letter
  };
  std::vector<ProcessEntry> entries;
  for (const auto& [id, argument] : arguments) entries.push_back({id, "wine64-preloader"});
  const ProcessQuery processes{
      [&] { return std::expected<std::vector<ProcessEntry>, std::string>(entries); },
      [](std::uint32_t) -> std::optional<std::string> { return "/usr/lib/wine/wine64-preloader"; },
      [&](std::uint32_t id) -> std::optional<std::string> { return arguments.at(id); },
  };
  EXPECT_EQ(find_game_processes(game, processes), (ProcessIds{1, 2, 3, 4}));

  // The drive's link resolved: a path of its own, or none.
  const std::string drive_c = platform::final_path(path_text(prefix / "drive_c")).value();
  EXPECT_EQ(linux_path_in_prefix("C:\\", path_text(prefix)), drive_c);
  EXPECT_EQ(linux_path_in_prefix("Z:\\etc", path_text(prefix)), "/etc");
  EXPECT_EQ(linux_path_in_prefix("C:\\a\\b", path_text(root.path() / "nowhere")), std::nullopt);
  EXPECT_EQ(linux_path_in_prefix(std::string("C:\\a\0b", 6), path_text(prefix)), std::nullopt);
  EXPECT_EQ(linux_path_in_prefix("\\\\server\\share\\Game.exe", path_text(prefix)), std::nullopt);
}

// A game's own launcher starts the real program under another name: any
// program of the game's folder is the game's, by its image or by the path
// Wine shows, on any drive of its prefix.
TEST(FindFolderProcesses, EveryProgramOfTheGamesFolderIsSeen) {
  const TestFolder root("folder-processes");
  const auto prefix = root.path() / "Games/ashen";
  write(prefix / "system.reg", "WINE REGISTRY Version 2\n");
  write(prefix / "drive_c/GOG Games/Ashen/Launcher.exe", "MZ");
  write(prefix / "drive_c/GOG Games/Ashen/Binaries/Win64/Ashen-Win64-Shipping.exe", "MZ");
  write(prefix / "drive_c/GOG Games/Other/Other.exe", "MZ");
  write(root.path() / "native/ashen/bin/ashen.x86_64", "");
  std::filesystem::create_directories(prefix / "dosdevices");
  std::filesystem::create_directory_symlink("../drive_c", prefix / "dosdevices/c:");
  const std::string game = path_text(prefix / "drive_c/GOG Games/Ashen");
  const std::string native = path_text(root.path() / "native/ashen");
  const std::uint32_t shell = platform::current_process_id();
  const std::map<std::uint32_t, std::pair<std::string, std::string>> processes_of = {
      {1, {"/usr/lib/wine/wine64-preloader", "C:\\GOG Games\\Ashen\\Binaries\\Win64\\Ashen-Win64-Shipping.exe"}},
      {2, {"/usr/lib/wine/wine64-preloader", to_wine_path(game + "/Launcher.exe")}},
      {3, {"/usr/lib/wine/wine64-preloader", "C:\\GOG Games\\Other\\Other.exe"}},
      {4, {"/usr/lib/wine/wine64-preloader", "C:\\windows\\system32\\services.exe"}},
      {5, {path_text(root.path() / "native/ashen/bin/ashen.x86_64"), ""}},
      {shell, {path_text(root.path() / "native/ashen/bin/ashen.x86_64"), ""}},  // the shell, unpacked there
  };
  std::vector<ProcessEntry> entries;
  for (const auto& [id, process] : processes_of)
    entries.push_back({id, id == 5 || id == shell ? "ashen.x86_64" : "wine64-preloader"});
  const ProcessQuery processes{
      [&] { return std::expected<std::vector<ProcessEntry>, std::string>(entries); },
      [&](std::uint32_t id) -> std::optional<std::string> { return processes_of.at(id).first; },
      [&](std::uint32_t id) -> std::optional<std::string> { return processes_of.at(id).second; },
  };
  EXPECT_EQ(find_folder_processes(game, processes), (ProcessIds{1, 2}));
  EXPECT_EQ(find_folder_processes(native, processes), (ProcessIds{5}));
  EXPECT_EQ(find_folder_processes(path_text(root.path() / "gone"), processes),
            std::unexpected(std::string(kGameExecutableUnavailable)));
}

TEST(SteamReaper, SteamsReaperNamingTheAppConfirmsItsStart) {
  const std::map<std::uint32_t, std::vector<std::string>> lines = {
      {1, {"/home/p/.local/share/Steam/ubuntu12_32/reaper", "SteamLaunch", "AppId=4000", "--", "/x/proton"}},
      {2, {"/home/p/.local/share/Steam/ubuntu12_32/reaper", "SteamLaunch", "AppId=40000", "--"}},  // another app
      {3, {"/usr/bin/reaper", "AppId=4000"}},                                                      // no SteamLaunch
      {4, {"/bin/bash", "-c", "reaper SteamLaunch AppId=4000"}},                                   // not a reaper
      {5, {"reaper", "SteamLaunch", "AppId=4000"}},
  };
  const std::vector<ProcessEntry> entries = {{1, "reaper"}, {2, "reaper"}, {3, "reaper"},
                                             {4, "bash"},   {5, "reaper"}, {6, "reaper"}};
  ProcessQuery processes{
      [&] { return std::expected<std::vector<ProcessEntry>, std::string>(entries); },
      [](std::uint32_t) -> std::optional<std::string> { return std::nullopt; },
      nullptr,
      [&](std::uint32_t id) -> std::optional<std::vector<std::string>> {
        const auto it = lines.find(id);
        if (it == lines.end()) return std::nullopt;  // 6: gone
        return it->second;
      },
  };
  EXPECT_EQ(find_steam_reapers("4000", entries, processes), (ProcessIds{1, 5}));
  EXPECT_EQ(find_steam_reapers("", entries, processes), ProcessIds{});
  processes.command_line = nullptr;
  EXPECT_EQ(find_steam_reapers("4000", entries, processes), ProcessIds{});
}

// A GOG or Epic folder, a home with Heroic's records, and a machine where
// opening an address or starting the game adds its process.
class HeroicLaunch : public ::testing::Test {
 protected:
  HeroicLaunch() {
    write(root.path() / "games/Lighthouse/bin/Game.exe", "MZ");
    game_folder = path_text(root.path() / "games/Lighthouse");
    game = platform::final_path(path_text(root.path() / "games/Lighthouse/bin/Game.exe")).value();
    write(root.path() / "assets/package.json",
          R"({"title": "x", "game": {"validationFiles": ["bin/Game.exe"], "steamAppId": "", "buildId": "", )"
          R"("executable": "bin/Game.exe"}})");
    machine.game = game;
    machine.wire();
    machine.system.environment_variable = [this](std::string_view name) -> std::optional<std::string> {
      if (name == "HOME") return path_text(root.path() / "home");
      return std::nullopt;
    };
  }

  std::expected<void, std::string> launch(std::string_view label) {
    const auto discover = [&](const GameRecord&, const std::string& folder) -> std::optional<GameCandidate> {
      return GameCandidate{folder, std::string(label)};
    };
    return run_launch_work(path_text(root.path() / "assets"), game_folder,
                           LaunchServices{machine.system, discover, {}});
  }

  TestFolder root{"heroic-launch"};
  std::string game_folder;
  std::string game;
  test_support::LaunchMachine machine;

  std::vector<std::string> started() const {
    std::vector<std::string> programs;
    for (const auto& [program, folder] : machine.started) programs.push_back(program);
    return programs;
  }
};

TEST_F(HeroicLaunch, GogAndEpicGamesStartThroughHeroicsAddress) {
  write(root.path() / "home/.config/heroic/gog_store/installed.json",
        R"({"installed":[{"install_path":")" + game_folder + R"(","appName":"1207658924","is_dlc":false}]})");
  write(
      root.path() / "home/.var/app/com.heroicgameslauncher.hgl/config/heroic/legendaryConfig/legendary/installed.json",
      R"({"Quail Hunt":{"app_name":"Quail Hunt","install_path":")" + game_folder + R"(","is_dlc":false}})");
  // One folder in both records: the label picks the store.
  ASSERT_TRUE(launch("GOG"));
  ASSERT_TRUE(launch("EGS"));
  // The name alone: every Heroic reads it (launch/<runner>/<name> only 2.7 on).
  EXPECT_EQ(machine.opened, (std::vector<std::string>{"heroic://launch/1207658924", "heroic://launch/Quail%20Hunt"}));
  EXPECT_TRUE(machine.started.empty());
  EXPECT_TRUE(machine.launched.empty());
}

TEST_F(HeroicLaunch, WhenNoHandlerAnswersHeroicItselfIsStartedWithTheAddress) {
  const std::string address = "heroic://launch/1207658924";
  const auto native = [&] { write(root.path() / "bin/heroic", "#!/bin/sh\n"); };
  const auto flatpak_bin = [&] { write(root.path() / "bin/flatpak", "#!/bin/sh\n"); };
  const auto flatpak_heroic = [&] {
    std::filesystem::create_directories(root.path() / "home/.var/app/com.heroicgameslauncher.hgl/config/heroic");
  };
  struct Case {
    const char* name;
    std::vector<std::function<void()>> lay_out;
    std::vector<std::vector<std::string>> launched;  // program under bin/, arguments
    bool started;
  };
  const Case cases[] = {
      {"native heroic on the path", {native}, {{"heroic", "--no-gui", address}}, true},
      {"both: the native one first", {native, flatpak_bin, flatpak_heroic}, {{"heroic", "--no-gui", address}}, true},
      {"the Flatpak's",
       {flatpak_bin, flatpak_heroic},
       {{"flatpak", "run", "com.heroicgameslauncher.hgl", "--no-gui", address}},
       true},
      {"flatpak without Heroic's Flatpak", {flatpak_bin}, {}, false},
      {"no Heroic at all", {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(root.path() / "bin");
    std::filesystem::remove_all(root.path() / "home");
    write(root.path() / "home/.config/heroic/gog_store/installed.json",
          R"({"installed":[{"install_path":")" + game_folder + R"(","appName":"1207658924","is_dlc":false}]})");
    for (const auto& step : c.lay_out) step();
    machine.launched.clear();
    machine.open_answer = std::unexpected(std::string("no handler"));
    machine.system.environment_variable = [this](std::string_view name) -> std::optional<std::string> {
      if (name == "HOME") return path_text(root.path() / "home");
      if (name == "PATH") return "relative:" + path_text(root.path() / "bin") + ":/nonexistent";
      return std::nullopt;
    };
    const auto outcome = launch("GOG");
    if (c.started) {
      EXPECT_TRUE(outcome) << outcome.error();
    } else {
      EXPECT_EQ(outcome, std::unexpected(std::string(kHeroicLaunchFailed)));
    }
    std::vector<std::vector<std::string>> expected;
    for (auto line : c.launched) {
      line[0] = path_text(root.path() / "bin" / line[0]);
      expected.push_back(std::move(line));
    }
    EXPECT_EQ(machine.launched, expected);
  }
}

TEST_F(HeroicLaunch, ASteamStartIsConfirmedBySteamsReaperForTheApp) {
  write(root.path() / "assets/package.json",
        R"({"title": "x", "game": {"validationFiles": ["bin/Game.exe"], "steamAppId": "4000", "buildId": "", )"
        R"("executable": "bin/Game.exe"}})");
  // Steam starts its reaper, whose game runs where the shell cannot see it
  // (inside the Flatpak, or under a Proton that shows another path).
  machine.start_adds_process = false;
  machine.system.open_with_shell = [this](std::string_view target) -> std::expected<void, std::string> {
    machine.opened.emplace_back(target);
    machine.running.push_back({700, "reaper"});
    return {};
  };
  machine.system.processes.image_path = [](std::uint32_t) -> std::optional<std::string> { return "/elsewhere"; };
  machine.system.processes.command_line = [](std::uint32_t id) -> std::optional<std::vector<std::string>> {
    if (id != 700) return std::nullopt;
    return std::vector<std::string>{"/s/ubuntu12_32/reaper", "SteamLaunch", "AppId=4000", "--", "/s/proton"};
  };
  const auto start = machine.now;
  ASSERT_TRUE(launch("Steam"));
  EXPECT_EQ(machine.opened, std::vector<std::string>{"steam://run/4000"});
  EXPECT_LT(machine.now - start, std::chrono::seconds(1));
  // A reaper already running for the app is no new start.
  EXPECT_EQ(launch("Steam"), std::unexpected(std::string(kStartNotConfirmed)));
}

TEST_F(HeroicLaunch, AStartThroughALauncherIsAwaitedTwoMinutesADirectOneHalfAMinute) {
  write(root.path() / "home/.config/heroic/gog_store/installed.json",
        R"({"installed":[{"install_path":")" + game_folder + R"(","appName":"1","is_dlc":false}]})");
  machine.start_adds_process = false;
  const auto waited = [&](std::string_view label) {
    const auto start = machine.now;
    EXPECT_EQ(launch(label), std::unexpected(std::string(kStartNotConfirmed)));
    return std::chrono::duration_cast<std::chrono::seconds>(machine.now - start);
  };
  EXPECT_EQ(waited("GOG"), std::chrono::seconds(120));
  EXPECT_EQ(waited("Отдельная игра"), std::chrono::seconds(30));
}

TEST_F(HeroicLaunch, WithoutHeroicsRecordTheGameStartsItself) {
  write(root.path() / "home/.config/heroic/gog_store/installed.json",
        R"({"installed":[{"install_path":"/elsewhere","appName":"1","is_dlc":false}]})");
  ASSERT_TRUE(launch("GOG"));
  ASSERT_TRUE(launch("Отдельная игра"));
  EXPECT_TRUE(machine.opened.empty());
  EXPECT_EQ(started(), (std::vector<std::string>{game, game}));
}

}  // namespace
}  // namespace installer
