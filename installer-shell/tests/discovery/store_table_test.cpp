// The store table, row by row: each store's records, laid out as the store
// writes them, give the game's folder with the store's own label, through
// the row alone and through the whole walk, and the launch walk gives the
// row's way to start the game (or none, for a game that starts itself).
#include "discovery/store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "bottle_record.h"
#include "discovery/itch_store.h"
#include "discovery/store_discovery.h"
#include "discovery/ubisoft_store.h"
#include "discovery_machine.h"
#include "itch_record.h"
#include "lutris_record.h"

namespace installer {

inline void PrintTo(const LaunchWay& way, std::ostream* out) {
  *out << "(" << way.address.value_or("no address") << ",";
  for (const LauncherCommand& command : way.commands) {
    *out << " [" << command.program;
    for (const std::string& argument : command.arguments) *out << " " << argument;
    *out << "]";
  }
  *out << ", " << way.failure << ")";
}

namespace {

using testing::DiscoveryMachine;

const std::vector<std::string> kFiles = {"Game.exe"};
const GameRecord kRecord{kFiles, "4000", ""};

std::string test_name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// A machine with a home folder and the game's folder; each row's case lays
// out its store's record naming that folder.
struct StoreMachine {
  explicit StoreMachine(const std::string& name) : machine(name) {
    machine.make_folder("home");
    game = machine.make_game("games/Ashen Vale", kFiles);
  }
  std::string home(std::string_view relative) const { return machine.path("home/" + std::string(relative)); }
  LinuxHome linux_home() const { return {machine.path("home"), std::nullopt, std::nullopt}; }
  StoreSources sources() const { return {machine.registry, machine.environment(), linux_home()}; }

  DiscoveryMachine machine;
  std::string game;
};

struct RowCase {
  const Store& store;
  std::function<void(StoreMachine&)> lay_out;
  std::optional<LaunchWay> way;  // the address holds "{game}" for the game's folder
  // Records a Windows machine holds (the registry, ProgramData); the rest
  // are a Linux home's, which the Windows program never reads.
  bool on_windows = false;
};

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

TEST(StoreTable, EveryRowReadsItsRecordsAndSaysHowItsGamesStart) {
  using platform::RegistryRoot;
  using platform::RegistryView;
  const RowCase cases[] = {
      {steam_store(),
       [](StoreMachine& m) {
         m.machine.add_manifest("home/.steam/steam", "4000", "Ashen Vale");
         m.game = m.machine.make_game("home/.steam/steam/steamapps/common/Ashen Vale", kFiles);
       },
       LaunchWay{"steam://run/4000", {}, kSteamLaunchFailed, "4000"}},
      // Steam for Windows: its folder in the registry, the folder of the
      // game joined as Steam's own paths are.
      {steam_store(),
       [](StoreMachine& m) {
         m.machine.set_registry_text(RegistryRoot::current_user, RegistryView::default_view, u"Software\\Valve\\Steam",
                                     u"SteamPath", m.machine.path("Steam"));
         m.machine.add_manifest("Steam", "4000", "Ashen Vale");
         m.machine.make_game("Steam/steamapps/common/Ashen Vale", kFiles);
         const PathRules& rules = native_path_rules();
         m.game = rules.join(rules.join(m.machine.path("Steam"), "steamapps/common"), "Ashen Vale");
       },
       LaunchWay{"steam://run/4000", {}, kSteamLaunchFailed, "4000"}, true},
      {epic_store(),
       [](StoreMachine& m) {
         m.machine.program_data = m.machine.path("programdata");
         m.machine.write("programdata/Epic/EpicGamesLauncher/Data/Manifests/A.item",
                         R"({"InstallLocation": ")" + DiscoveryMachine::escape(m.game) + R"("})");
       },
       std::nullopt, true},
      {gog_store(),
       [](StoreMachine& m) {
         m.machine.set_registry_text(RegistryRoot::current_user, RegistryView::default_view,
                                     u"Software\\GOG.com\\Games\\1207658924", u"path", m.game);
       },
       std::nullopt, true},
      {heroic_epic_store(),
       [](StoreMachine& m) {
         m.machine.write("home/.config/heroic/legendaryConfig/legendary/installed.json",
                         R"({"Quail": {"app_name": "Quail", "install_path": ")" + m.game + R"("}})");
       },
       LaunchWay{"heroic://launch/Quail", {{"heroic", {"--no-gui", "heroic://launch/Quail"}}}, kHeroicLaunchFailed}},
      {heroic_gog_store(),
       [](StoreMachine& m) {
         m.machine.write("home/.config/heroic/gog_store/installed.json",
                         R"({"installed": [{"appName": "1207658924", "install_path": ")" + m.game + R"("}]})");
       },
       LaunchWay{"heroic://launch/1207658924",
                 {{"heroic", {"--no-gui", "heroic://launch/1207658924"}}},
                 kHeroicLaunchFailed}},
      {heroic_amazon_store(),
       [](StoreMachine& m) {
         m.machine.write("home/.config/heroic/nile_config/nile/installed.json",
                         R"([{"id": "amzn1.adg.product.5a1b", "version": "1", "path": ")" + m.game + R"("}])");
       },
       LaunchWay{"heroic://launch/amzn1.adg.product.5a1b",
                 {{"heroic", {"--no-gui", "heroic://launch/amzn1.adg.product.5a1b"}}},
                 kHeroicLaunchFailed}},
      {heroic_sideload_store(),
       [](StoreMachine& m) {
         m.machine.write("home/.config/heroic/sideload_apps/library.json",
                         R"({"games": [{"runner": "sideload", "app_name": "kR3tF", "title": "Ashen Vale", )"
                         R"("folder_name": ")" +
                             m.game +
                             R"(/bin/x64", "is_installed": true, )"
                             R"("install": {"executable": ")" +
                             m.game + R"(/bin/x64/Ashen.exe", "platform": "windows"}}]})");
         // library.ts: folder_name is the program's folder.
         m.machine.write("games/Ashen Vale/bin/x64/Ashen.exe", "MZ");
       },
       LaunchWay{"heroic://launch/kR3tF", {{"heroic", {"--no-gui", "heroic://launch/kR3tF"}}}, kHeroicLaunchFailed}},
      // Lutris' ids are its own record's: native Lutris starts its games,
      // the Flatpak its own, never through a handler that may be the other.
      // ZOOM Platform's games (Heroic 2.19 and later) start by themselves:
      // Heroic reads no address for them.
      {heroic_zoom_store(),
       [](StoreMachine& m) {
         m.machine.write("home/.config/heroic/zoom_store/installed.json",
                         R"({"installed": [{"platform": "windows", "executable": ")" + m.game +
                             R"(/Game.exe", "install_path": ")" + m.game +
                             R"(", "install_size": "1.2 GiB", "is_dlc": false, "version": "1.0", "appName": )"
                             R"("3c4f0f5e", "installedDLCs": [], "language": "en", "versionEtag": "", )"
                             R"("buildId": "", "pinnedVersion": false}]})");
       },
       std::nullopt},
      {lutris_store(),
       [](StoreMachine& m) {
         testing::write_lutris_record(m.home(".local/share/lutris/pga.db"), {{7, "ashen-vale", m.game, 1}});
       },
       LaunchWay{std::nullopt, {{"lutris", {"lutris:rungameid/7"}}}, kLutrisLaunchFailed}},
      // An installer's Wine game: its directory is the prefix, its program
      // under drive_c as the config says.
      {lutris_store(),
       [](StoreMachine& m) {
         const std::string prefix = m.home("Games/ashen-vale");
         m.machine.write("home/Games/ashen-vale/system.reg", "WINE REGISTRY Version 2\n");
         m.game = m.machine.make_game("home/Games/ashen-vale/drive_c/GOG Games/Ashen Vale", kFiles);
         testing::write_lutris_record(m.home(".local/share/lutris/pga.db"), {{8, "ashen-vale", prefix, 1}});
         m.machine.write("home/.local/share/lutris/games/ashen-vale-1700000000.yml",
                         testing::lutris_installer_config(m.game + "/Game.exe", prefix));
       },
       LaunchWay{std::nullopt, {{"lutris", {"lutris:rungameid/8"}}}, kLutrisLaunchFailed}},
      // A game added locally to the Flatpak's Lutris: no directory, its
      // program in the config.
      {lutris_store(),
       [](StoreMachine& m) {
         testing::write_lutris_record(m.home(".var/app/net.lutris.Lutris/data/lutris/pga.db"),
                                      {{2, "ashen-vale", "", 1}});
         m.machine.write("home/.var/app/net.lutris.Lutris/config/lutris/games/ashen-vale-1700000000.yml",
                         testing::lutris_added_config(m.game + "/Game.exe"));
       },
       LaunchWay{std::nullopt, {{"flatpak", {"run", "net.lutris.Lutris", "lutris:rungameid/2"}}}, kLutrisLaunchFailed}},
      {bottles_store(),
       [](StoreMachine& m) {
         m.machine.write("home/.local/share/bottles/bottles/Games/bottle.yml",
                         testing::bottle_yml("Games", {{"Ashen Vale", m.game + "/Game.exe"}}));
       },
       LaunchWay{std::nullopt, {{"bottles-cli", {"run", "-b", "Games", "-p", "Ashen Vale"}}}, kBottlesLaunchFailed}},
      // Ubisoft Connect: InstallDir as the launcher writes it, with forward
      // slashes and a trailing one, in the machine's 32-bit view.
      {ubisoft_store(),
       [](StoreMachine& m) {
         std::string written = m.game + "/";
         for (char& c : written)
           if (c == '\\') c = '/';
         m.machine.set_registry_text(RegistryRoot::local_machine, RegistryView::wow64_32,
                                     u"Software\\Ubisoft\\Launcher\\Installs\\1803", u"InstallDir", written);
       },
       LaunchWay{"uplay://launch/1803", {}, kUbisoftLaunchFailed}, true},
      // The itch app on Windows: butler.db under APPDATA, the game in the
      // app's default install location.
      {itch_store(),
       [](StoreMachine& m) {
         m.machine.variables["APPDATA"] = m.machine.path("AppData/Roaming");
         const std::string apps = m.machine.path("AppData/Roaming/itch/apps");
         m.game = m.machine.make_game("AppData/Roaming/itch/apps/ashen-vale", kFiles);
         testing::write_itch_record(platform::to_path(m.machine.path("AppData/Roaming/itch/db/butler.db")),
                                    {{"appdata", apps}}, {{"c1a9", "appdata", "ashen-vale"}});
         m.game = native_path_rules().join(apps, "ashen-vale");
       },
       std::nullopt, true},
      // The itch app on Linux: ~/.config/itch, a game in a folder of the
      // player's own choosing.
      {itch_store(),
       [](StoreMachine& m) {
         testing::write_itch_record(platform::to_path(m.home(".config/itch/db/butler.db")), {},
                                    {{"c2b0", "", "", m.game}});
       },
       std::nullopt},
  };
  for (const RowCase& c : cases) {
    if (kWindows && !c.on_windows) continue;
    SCOPED_TRACE(c.store.name);
    StoreMachine m(test_name());
    c.lay_out(m);
    const GameCandidate expected{m.game, std::string(c.store.label)};

    std::vector<GameCandidate> from_row;
    c.store.add_candidates(kRecord, m.sources(), from_row);
    EXPECT_EQ(from_row, std::vector<GameCandidate>{expected});
    EXPECT_EQ(collect_store_candidates(kRecord, m.sources()), std::vector<GameCandidate>{expected});
    EXPECT_EQ(discover_game(kRecord, std::nullopt, m.sources()), expected);
    EXPECT_EQ(discover_game(kRecord, m.game, m.sources()), expected);
    EXPECT_EQ(store_launch_way(expected, kRecord, m.sources()), c.way);
  }
  // A row without a case here is a store nothing proves.
  for (const Store* store : store_table()) {
    EXPECT_TRUE(std::ranges::any_of(cases, [&](const RowCase& c) { return &c.store == store; }))
        << store->name << " has no case in this table";
  }
}

TEST(StoreTable, EveryStoreHasOneRowWithALabelAndARecordReader) {
  std::vector<std::string_view> names;
  for (const Store* store : store_table()) {
    SCOPED_TRACE(store->name);
    EXPECT_FALSE(store->label.empty());
    EXPECT_NE(store->add_candidates, nullptr);
    EXPECT_EQ(std::ranges::count(names, store->name), 0);
    names.push_back(store->name);
  }
}

TEST(StoreTable, AGameStartsThroughTheRowOfItsLabelThatKnowsItsFolder) {
  if (kWindows) GTEST_SKIP() << "Heroic's records are a Linux home's";
  StoreMachine m(test_name());
  m.machine.write("home/.config/heroic/gog_store/installed.json",
                  R"({"installed": [{"appName": "1", "install_path": ")" + m.game + R"("}]})");
  // A GOG folder Heroic does not know starts itself, as does one of another
  // label: Heroic's GOG record is never read for an Epic or Steam folder.
  const std::string other = m.machine.make_game("games/Other", kFiles);
  EXPECT_EQ(store_launch_way({other, "GOG"}, kRecord, m.sources()), std::nullopt);
  EXPECT_EQ(store_launch_way({m.game, "EGS"}, kRecord, m.sources()), std::nullopt);
  EXPECT_EQ(store_launch_way({m.game, "Отдельная игра"}, kRecord, m.sources()), std::nullopt);
  EXPECT_EQ(store_launch_way({m.game, "GOG"}, kRecord, m.sources()),
            (LaunchWay{"heroic://launch/1", {{"heroic", {"--no-gui", "heroic://launch/1"}}}, kHeroicLaunchFailed}));
  // A Steam folder without a usable app id starts itself.
  EXPECT_EQ(store_launch_way({m.game, "Steam"}, GameRecord{kFiles, "", ""}, m.sources()), std::nullopt);
}

// One stand-in machine serves both walks: the database reader a row is
// handed is the one it reads its records with, for finding the game and
// for starting it.
TEST(StoreTable, RowsReadTheirDatabasesThroughTheSourcesForFindingAndForStarting) {
  if (kWindows) GTEST_SKIP() << "Lutris' records are a Linux home's";
  StoreMachine m(test_name());
  testing::write_lutris_record(m.home(".local/share/lutris/pga.db"), {{3, "ashen", m.game, 1}});
  std::vector<std::string> read;
  StoreSources sources = m.sources();
  const DatabaseReader real = sources.database;
  sources.database = [&](const std::filesystem::path& file, std::string_view query) {
    read.push_back(platform::path_text(file.filename()));
    return real(file, query);
  };
  EXPECT_EQ(collect_store_candidates(kRecord, sources), (std::vector<GameCandidate>{{m.game, "Lutris"}}));
  EXPECT_EQ(read, std::vector<std::string>{"pga.db"});
  EXPECT_TRUE(store_launch_way({m.game, "Lutris"}, kRecord, sources).has_value());
  EXPECT_EQ(read, (std::vector<std::string>{"pga.db", "pga.db"}));
  // A reader that fails drops the record, for both walks.
  sources.database = [](const std::filesystem::path&, std::string_view) {
    return std::expected<std::vector<platform::DatabaseRow>, std::string>(std::unexpect, "disk I/O error");
  };
  EXPECT_EQ(collect_store_candidates(kRecord, sources), std::vector<GameCandidate>{});
  EXPECT_EQ(store_launch_way({m.game, "Lutris"}, kRecord, sources), std::nullopt);
}

// The program's sources come from its services: any variable by name, and
// no registry where the services hold none (Linux's, a launch test's).
TEST(StoreTable, SourcesComeFromTheServicesWithOrWithoutARegistry) {
  SystemServices services;
  services.environment_variable = [](std::string_view name) -> std::optional<std::string> {
    if (name == "LOCALAPPDATA") return "C:\\Users\\Player\\AppData\\Local";
    if (name == "EMPTY") return "";
    return std::nullopt;
  };
  const StoreSources sources = store_sources(services);
  EXPECT_EQ(sources.variable("LOCALAPPDATA"), "C:\\Users\\Player\\AppData\\Local");
  EXPECT_EQ(sources.variable("EMPTY"), std::nullopt);
  EXPECT_EQ(sources.variable("APPDATA"), std::nullopt);
  EXPECT_EQ(sources.registry.open_key(platform::RegistryRoot::current_user, u"Software",
                                      platform::RegistryView::default_view),
            nullptr);
  EXPECT_EQ(discover_game(kRecord, std::nullopt, sources), std::nullopt);
}

// butler.db's rows: a cave's custom folder wins over its location; a row
// that names no absolute folder, a location that is gone, a file that is no
// database or one without butler's tables give nothing, and never fail.
TEST(StoreTable, TheItchAppsCavesGiveTheirFoldersAndMalformedOnesNothing) {
  StoreMachine m(test_name());
  const PathRules& rules = native_path_rules();
  const std::string library = m.machine.path("library");
  const auto record = m.machine.path("butler.db");
  testing::write_itch_record(platform::to_path(record), {{"lib", library}, {"relative", "games"}},
                             {
                                 {"1", "lib", "first"},
                                 {"2", "lib", "", m.game},
                                 {"3", "lib", "../outside"},
                                 {"4", "lib", ""},
                                 {"5", "gone", "third"},
                                 {"6", "relative", "fourth"},
                                 {"7", "", "", "relative/custom"},
                             });
  const StoreSources sources = m.sources();
  EXPECT_EQ(itch_game_folders(record, sources.database),
            (std::vector<std::string>{rules.join(library, "first"), m.game}));
  for (const std::string& bytes : {std::string("SQLite format 3"), std::string("{ \"caves\": [] }"), std::string()}) {
    m.machine.write("broken.db", bytes);
    EXPECT_EQ(itch_game_folders(m.machine.path("broken.db"), sources.database), std::vector<std::string>{});
  }
  testing::write_lutris_record(platform::to_path(m.machine.path("other.db")), {{1, "ashen", m.game, 1}});
  EXPECT_EQ(itch_game_folders(m.machine.path("other.db"), sources.database), std::vector<std::string>{});
  EXPECT_EQ(itch_game_folders(m.machine.path("absent.db"), sources.database), std::vector<std::string>{});
  EXPECT_EQ(itch_game_folders(m.machine.path("library"), sources.database), std::vector<std::string>{});
}

// Ubisoft Connect's keys: only a game id names a game, and only an
// absolute InstallDir gives its folder; a drive's root keeps its separator.
TEST(StoreTable, UbisoftConnectsKeysGiveTheirGamesAndMalformedOnesNothing) {
  using platform::RegistryRoot;
  using platform::RegistryView;
  StoreMachine m(test_name());
  const std::u16string installs = u"Software\\Ubisoft\\Launcher\\Installs\\";
  const auto set = [&](std::u16string_view key, std::string_view value) {
    m.machine.set_registry_text(RegistryRoot::local_machine, RegistryView::wow64_32, installs + std::u16string(key),
                                u"InstallDir", value);
  };
  set(u"80", "D:/Games/Rayman Origins/");
  set(u"81", "E:/");
  set(u"uplay", "D:/Games/Not A Game/");
  set(u"82", "Games/Relative/");
  set(u"", "D:/Games/Unnamed/");
  m.machine.registry_key(RegistryRoot::local_machine, RegistryView::wow64_32, installs + u"83");
  const std::vector<UbisoftInstall> expected =
      kWindows ? std::vector<UbisoftInstall>{{"80", "D:\\Games\\Rayman Origins"}, {"81", "E:\\"}}
               : std::vector<UbisoftInstall>{};
  EXPECT_EQ(ubisoft_installs(m.sources()), expected);
  // A folder Ubisoft Connect does not name starts by itself.
  EXPECT_EQ(store_launch_way({m.game, "Ubisoft Connect"}, kRecord, m.sources()), std::nullopt);
}

}  // namespace
}  // namespace installer
