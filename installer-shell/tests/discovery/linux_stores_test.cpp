/*
 * Tests how games are found on Linux through the records of Steam, Heroic, Lutris and Bottles.
 * Parser tests pass record texts straight to the parse functions; the others lay out a home folder
 * with PlayerHome, write the launcher's files there and ask for installs, candidates, the game
 * discovered, its Wine or its launch command. PlayerHome passes its home and XDG folders
 * explicitly through linux_home() and sources(), so they have to be set before those are called.
 * Expected lists are compared in order, because the first matching candidate is the one that
 * discovery returns.
 */
#include "discovery/heroic_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "bottle_record.h"
#include "discovery/inspect_game.h"
#include "discovery/shell_link.h"
#include "discovery/store_discovery.h"
#include "discovery_machine.h"
#include "lutris_record.h"
#include "platform/files.h"
#include "shell_link_file.h"

namespace installer {

// GoogleTest finds these printers by argument-dependent lookup, so they have to stand in the
// types' own namespace; inside the unnamed namespace below they would not be found. They shape
// failure messages only.
inline void PrintTo(const BottlesGame& game, std::ostream* out) {
  *out << "(" << game.bottle << ", " << game.program << ", " << game.folder << ", " << game.prefix << ", "
       << (game.flatpak ? "flatpak" : "native") << ")";
}

inline void PrintTo(const BottleRecord& record, std::ostream* out) {
  *out << "(" << record.name << ":";
  for (const BottleProgram& program : record.programs) *out << " [" << program.name << ", " << program.folder << "]";
  *out << ")";
}

// The runner is a scoped enum without a stream operator, so it is printed as its number.
inline void PrintTo(const HeroicInstall& install, std::ostream* out) {
  *out << "(" << install.folder << ", " << install.app_name << ", " << static_cast<int>(install.runner) << ")";
}

namespace {

using testing::DiscoveryMachine;

// The validation files that mark a folder as the game. One lies in a subfolder, so a program's own
// folder such as data/ does not pass for the game's root.
const std::vector<std::string> kFiles = {"Game.exe", "data/core.pak"};

// Names the machine's folder after the running test, so tests don't share files. It works only
// while a test runs, because current_test_info() is null outside one.
std::string test_name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// The id 4000 has to agree with the appmanifest_4000.acf files written below. The build id stays
// empty wherever a test isn't about builds.
GameRecord record(std::string build_id = "") { return {kFiles, "4000", std::move(build_id)}; }

// Builds expected paths by the platform's native rules, so that separators agree with the paths
// discovery returns.
std::string join(std::string_view a, std::string_view b) { return native_path_rules().join(a, b); }

// A home folder laid out by the test; the machine's registry stays empty,
// as on Linux.
struct PlayerHome {
  explicit PlayerHome(const std::string& name) : machine(name) { machine.make_folder("home"); }
  std::string path(std::string_view relative = "") const {
    // An empty argument gives the home folder without a trailing slash. The argument is relative
    // to the home, whereas machine.write and machine.make_folder take paths that start with
    // "home/".
    return relative.empty() ? machine.path("home") : machine.path("home/" + std::string(relative));
  }
  // Built anew on each call, so a test may set data_home or config_home after construction and the
  // next call sees it.
  LinuxHome linux_home() const { return {path(), data_home, config_home}; }
  StoreSources sources() const { return {machine.registry, nullptr, linux_home()}; }

  // libraryfolders.vdf as Steam for Linux writes it: one table per library
  // with its path, label, content id, sizes and apps.
  void write_library_list(std::string_view steam, const std::vector<std::string>& libraries) const {
    // `steam` is relative to the machine's folder, while the libraries are full paths, written
    // through escape() so that they read back unchanged.
    std::string list = "\"libraryfolders\"\n{\n";
    for (std::size_t i = 0; i < libraries.size(); ++i) {
      list += "\t\"" + std::to_string(i) + "\"\n\t{\n\t\t\"path\"\t\t\"" + DiscoveryMachine::escape(libraries[i]) +
              "\"\n\t\t\"label\"\t\t\"\"\n\t\t\"contentid\"\t\t\"4128340983462231549\"\n"
              "\t\t\"totalsize\"\t\t\"0\"\n\t\t\"update_clean_bytes_tally\"\t\t\"0\"\n"
              "\t\t\"time_last_update_verified\"\t\t\"0\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"4000\"\t\t\"2194372\"\n\t\t}"
              "\n\t}\n";
    }
    list += "}\n";
    machine.write(std::string(steam) + "/steamapps/libraryfolders.vdf", list);
  }
  // An app manifest as Steam writes it, with its build id.
  void write_manifest(std::string_view library, std::string_view install_dir, std::string_view build_id) const {
    // `library` is relative to the machine's folder. The file name and the appid inside both say
    // 4000, since a manifest counts only when its id is the requested one.
    machine.write(std::string(library) + "/steamapps/appmanifest_4000.acf",
                  "\"AppState\"\n{\n\t\"appid\"\t\t\"4000\"\n\t\"universe\"\t\t\"1\"\n\t\"name\"\t\t\"Garry's Mod\"\n"
                  "\t\"StateFlags\"\t\t\"4\"\n\t\"installdir\"\t\t\"" +
                      std::string(install_dir) + "\"\n\t\"LastUpdated\"\t\t\"1700000000\"\n\t\"buildid\"\t\t\"" +
                      std::string(build_id) + "\"\n\t\"InstalledDepots\"\n\t{\n\t}\n}\n");
  }

  DiscoveryMachine machine;
  // Stand for XDG_DATA_HOME and, below, XDG_CONFIG_HOME; nullopt means unset. Passing them as
  // values keeps the real environment of whoever runs the tests out of the result.
  std::optional<std::string> data_home;
  std::optional<std::string> config_home;
};

// Drops the labels but keeps the order, which is part of what the callers compare.
std::vector<std::string> folders_of(const std::vector<GameCandidate>& candidates) {
  std::vector<std::string> folders;
  for (const auto& c : candidates) folders.push_back(c.folder);
  return folders;
}

// The parents are made first because create_directory_symlink does not create them. The target
// comes first and the link second, as in the library call.
void make_link(const std::string& target, const std::string& link) {
  std::filesystem::create_directories(std::filesystem::path(link).parent_path());
  std::filesystem::create_directory_symlink(target, link);
}

// A folder has to exist to be reported, and the result keeps a fixed order of places. An absolute
// data home replaces .local/share instead of adding to it: with both folders present, only
// xdg/Steam is found.
TEST(LinuxSteam, EachInstallationIsReadOnlyWhenPresent) {
  struct Case {
    const char* name;
    std::vector<std::string> present;  // folders made under the home
    const char* data_home;             // XDG_DATA_HOME under the home, "" for unset, "rel" for a relative text
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {"none", {}, "", {}},
      {"native", {".steam/steam", ".local/share/Steam"}, "", {".steam/steam", ".local/share/Steam"}},
      {"data home moved", {".local/share/Steam", "xdg/Steam"}, "xdg", {"xdg/Steam"}},
      {"relative data home is ignored", {".local/share/Steam"}, "rel", {".local/share/Steam"}},
      {"flatpak",
       {".var/app/com.valvesoftware.Steam/.local/share/Steam", ".var/app/com.valvesoftware.Steam/data/Steam"},
       "",
       {".var/app/com.valvesoftware.Steam/.local/share/Steam", ".var/app/com.valvesoftware.Steam/data/Steam"}},
      {"snap", {"snap/steam/common/.local/share/Steam"}, "", {"snap/steam/common/.local/share/Steam"}},
      {"snap's hidden folder",
       {".snap/data/steam/common/.local/share/Steam"},
       "",
       {".snap/data/steam/common/.local/share/Steam"}},
      {"a file is no installation", {}, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerHome home(test_name());
    for (const std::string& folder : c.present) home.machine.make_folder("home/" + folder);
    // The plain file is tied to the case by its name, so renaming the case would silently turn it
    // into a second "none".
    if (std::string_view(c.name) == "a file is no installation") home.machine.write("home/.steam/steam", "x");
    // "rel" stores the bare text "xdg", which is not an absolute path and so counts as unset; any
    // other non-empty value is made absolute under the home.
    if (std::string_view(c.data_home) == "rel")
      home.data_home = "xdg";
    else if (*c.data_home != '\0')
      home.data_home = home.path(c.data_home);
    std::vector<std::string> expected;
    for (const std::string& folder : c.found) expected.push_back(home.path(folder));
    EXPECT_EQ(linux_steam_folders(home.linux_home()), expected);
  }
  // Without a home (or with a relative one) nothing is looked at.
  EXPECT_EQ(linux_steam_folders({}), std::vector<std::string>{});
  EXPECT_EQ(linux_steam_folders({"home", std::nullopt, std::nullopt}), std::vector<std::string>{});
}

// One real Steam folder is reachable by three spellings. The first place looked at, .steam/steam,
// gives the spelling in the results, and the other two must not add the same library again.
TEST(LinuxSteam, ALibraryReachedTwiceThroughLinksIsSearchedOnce) {
  PlayerHome home(test_name());
  const std::string steam = home.path(".local/share/Steam");
  const std::string games = home.machine.path("games");
  home.machine.make_folder("home/.local/share/Steam");
  make_link(steam, home.path(".steam/steam"));
  make_link(steam, home.path(".steam/root"));
  // Each list names the Steam folder itself, once more through the link,
  // and a second library.
  home.write_library_list("home/.local/share/Steam", {steam, home.path(".steam/steam"), games});
  home.write_manifest("home/.local/share/Steam", "Near", "1");
  home.write_manifest("games", "Far", "1");

  EXPECT_EQ(linux_steam_folders(home.linux_home()), std::vector<std::string>{home.path(".steam/steam")});
  // Neither game folder was ever made, so this also shows that candidates are collected from the
  // manifests alone; checking the files comes later.
  EXPECT_EQ(folders_of(collect_store_candidates(record(), home.sources())),
            (std::vector<std::string>{join(home.path(".steam/steam"), "steamapps/common/Near"),
                                      join(games, "steamapps/common/Far")}));
}

// The game lies in a second library on another disk, so it can be reached only through the library
// list of the installation in question.
TEST(LinuxSteam, APlayersGameIsFoundLabelledAndItsBuildChecked) {
  struct Case {
    const char* name;
    const char* steam;  // the installation's folder under the home
  };
  for (const Case& c :
       {Case{"native", ".local/share/Steam"}, Case{"flatpak", ".var/app/com.valvesoftware.Steam/.local/share/Steam"},
        Case{"flatpak data", ".var/app/com.valvesoftware.Steam/data/Steam"},
        Case{"snap", "snap/steam/common/.local/share/Steam"}}) {
    SCOPED_TRACE(c.name);
    PlayerHome home(test_name());
    const std::string steam = home.path(c.steam);
    const std::string library = home.machine.path("ssd/SteamLibrary");
    home.write_library_list(std::string("home/") + c.steam, {steam, library});
    home.write_manifest("ssd/SteamLibrary", "GarrysMod", "15008402");
    const std::string game = home.machine.make_game("ssd/SteamLibrary/steamapps/common/GarrysMod", kFiles);

    EXPECT_EQ(discover_game(record(), std::nullopt, home.sources()), (GameCandidate{game, "Steam"}));
    // A folder named by the player gets the same label as one discovery found by itself.
    EXPECT_EQ(discover_game(record(), game, home.sources()), (GameCandidate{game, "Steam"}));
    // Only the folder is passed, so the build id has to be found from there, in the manifest of
    // the library around it. 15008402 agrees with it, and nullopt means no complaint; one number
    // higher gives the message.
    EXPECT_EQ(check_game_folder(record("15008402"), game), std::nullopt);
    EXPECT_EQ(check_game_folder(record("15008403"), game), "Перевод собран для другой версии игры");
  }
}

// The complete game in "lib" can be found only through the list, so a list that can't be read has
// to end in nothing, not in an error or a partial path.
TEST(LinuxSteam, BrokenOrMissingRecordsOnlyDropTheirSource) {
  struct Case {
    const char* name;
    const char* list;  // nullptr: no library list at all
    bool found_in_library;
  };
  const Case cases[] = {
      {"no list", nullptr, false},
      {"empty list", "", false},
      {"unterminated", "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"", false},
      {"not a table", "\"libraryfolders\" \"x\"", false},
      {"not UTF-8", "\"libraryfolders\" { \"0\" \"\xFF\" }", false},
      {"good", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerHome home(test_name());
    const std::string library = home.machine.path("lib");
    // For the case that is found, `list` is ignored and a proper list is written; null writes none
    // at all.
    if (c.found_in_library)
      home.write_library_list("home/.steam/steam", {library});
    else if (c.list != nullptr)
      home.machine.write("home/.steam/steam/steamapps/libraryfolders.vdf", c.list);
    // Needed where no list is written: the installation itself has to exist, so that the missing
    // list is what is tested.
    home.machine.make_folder("home/.steam/steam/steamapps");
    home.write_manifest("lib", "G", "1");
    home.machine.make_game("lib/steamapps/common/G", kFiles);
    // The Steam folder's own manifest is broken: that library gives nothing.
    home.machine.write("home/.steam/steam/steamapps/appmanifest_4000.acf", "\"AppState\" {");
    const auto found = discover_game(record(), std::nullopt, home.sources());
    if (c.found_in_library)
      EXPECT_EQ(found, (GameCandidate{join(library, "steamapps/common/G"), "Steam"}));
    else
      EXPECT_EQ(found, std::nullopt);
  }
}

// Heroic's records, in the shapes Heroic 2.x writes them.
constexpr std::string_view kGogInstalled = R"({
  "installed": [
    {
      "platform": "windows",
      "executable": "",
      "install_path": "/home/player/Games/Heroic/Ashen Vale",
      "install_size": "2.31 GiB",
      "is_dlc": false,
      "version": "1.0.4",
      "appName": "1207658924",
      "installedWithDLCs": false,
      "language": "en-US",
      "versionEtag": "\"3d5a4c1\"",
      "buildId": "55211204158711397"
    },
    { "platform": "windows", "install_path": "/home/player/Games/Heroic/Ashen Vale", "is_dlc": true,
      "appName": "1207658925" },
    { "platform": "linux", "install_path": "Games/relative", "appName": "1" },
    { "platform": "windows", "install_path": "/home/player/Games/Heroic/No Name" },
    { "platform": "windows", "install_path": 7, "appName": "2" },
    "not an object",
    { "platform": "linux", "install_path": "/home/player/Games/Heroic/Tux", "appName": "1440164514" }
  ]
})";

// Only the first two entries are games. KeyOnly lacks app_name, so its key serves as the name.
// AddOn is marked as DLC, Odd is an array instead of an object, and NoPath has no folder, so these
// three are dropped.
constexpr std::string_view kLegendaryInstalled = R"({
  "Quail": {
    "app_name": "Quail",
    "base_urls": ["https://epicgames-download1.akamaized.net/Builds/Org/o-x/default"],
    "can_run_offline": true,
    "egl_guid": "",
    "executable": "Game.exe",
    "install_path": "/home/player/Games/Heroic/Quail",
    "install_size": 1638572003,
    "install_tags": [],
    "is_dlc": false,
    "launch_parameters": "",
    "manifest_path": null,
    "needs_verification": false,
    "platform": "Windows",
    "prereq_info": null,
    "requires_ot": false,
    "save_path": null,
    "title": "Quail Hunt",
    "version": "1.0.2"
  },
  "KeyOnly": { "install_path": "/home/player/Games/Heroic/KeyOnly", "is_dlc": false },
  "AddOn": { "app_name": "AddOn", "install_path": "/home/player/Games/Heroic/Quail", "is_dlc": true },
  "Odd": ["/home/player/Games/Heroic/Odd"],
  "NoPath": { "app_name": "NoPath" }
})";

// A bad entry costs only itself, while a text that isn't valid JSON or has the wrong top-level
// shape gives an empty list.
TEST(Heroic, RecordsGiveEachGamesFolderAndName) {
  using enum HeroicRunner;
  struct Case {
    const char* name;
    std::string_view bytes;
    bool gog;
    std::vector<HeroicInstall> expected;
  };
  // Kept in its own variable because the cases hold string_views; a temporary would be gone before
  // the loop reads it.
  const std::string bom_gog = "\xEF\xBB\xBF" + std::string(kGogInstalled);
  // Of the seven entries in the GOG record two remain. The DLC, the relative path, the entry
  // without a name, the numeric path and the bare string are each left out.
  const Case cases[] = {
      {"gog",
       kGogInstalled,
       true,
       {{"/home/player/Games/Heroic/Ashen Vale", "1207658924", gog},
        {"/home/player/Games/Heroic/Tux", "1440164514", gog}}},
      {"gog behind a byte-order mark",
       bom_gog,
       true,
       {{"/home/player/Games/Heroic/Ashen Vale", "1207658924", gog},
        {"/home/player/Games/Heroic/Tux", "1440164514", gog}}},
      {"gog empty", R"({"installed": []})", true, {}},
      {"gog without its list", R"({})", true, {}},
      {"gog list not an array", R"({"installed": {}})", true, {}},
      {"gog an array at the top", R"([])", true, {}},
      {"gog cut short", kGogInstalled.substr(0, 120), true, {}},
      {"gog empty file", "", true, {}},
      {"legendary",
       kLegendaryInstalled,
       false,
       {{"/home/player/Games/Heroic/Quail", "Quail", legendary},
        {"/home/player/Games/Heroic/KeyOnly", "KeyOnly", legendary}}},
      {"legendary empty", "{}", false, {}},
      {"legendary an array", R"([{"app_name": "A", "install_path": "/a"}])", false, {}},
      {"legendary cut short", kLegendaryInstalled.substr(0, 200), false, {}},
      {"legendary not UTF-8", "{\"\xFF\": {}}", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The flag picks the parser, since the two records have different shapes: GOG a list under
    // "installed", Legendary an object keyed by app name.
    EXPECT_EQ(c.gog ? parse_heroic_gog_installed(c.bytes) : parse_heroic_legendary_installed(c.bytes), c.expected);
  }
}

TEST(Heroic, AmazonAndSideloadedRecordsGiveEachGamesFolderAndName) {
  using enum HeroicRunner;
  // The list stands at the top level here and the fields are "id" and "path". An empty id, a
  // relative path and a missing path each drop the entry.
  const std::string_view nile_record = R"([
  {"id": "amzn1.adg.product.5a1b", "version": "3", "path": "/home/player/Games/Heroic/Crown", "size": 100},
  {"id": "", "path": "/home/player/Games/Heroic/NoId"},
  {"id": "amzn1.adg.product.relative", "path": "Games/Relative"},
  {"id": "amzn1.adg.product.nopath"},
  "text"
])";
  // Only an explicit "is_installed": false drops a game. The entry "old" has no such key and is
  // kept, while "nofolder" goes for want of a folder.
  const std::string_view sideload_record = R"({"games": [
  {"runner": "sideload", "app_name": "kR3tF", "title": "Tux", "folder_name": "/home/player/Games/Tux",
   "is_installed": true, "install": {"executable": "/home/player/Games/Tux/tux.exe", "platform": "windows"}},
  {"runner": "sideload", "app_name": "gone", "folder_name": "/home/player/Games/Gone", "is_installed": false},
  {"runner": "sideload", "app_name": "old", "folder_name": "/home/player/Games/Old"},
  {"runner": "sideload", "app_name": "nofolder"}
]})";
  struct Case {
    const char* name;
    // Filled while the table is being built, because the cases call different parsers; the loop
    // then only compares.
    std::vector<HeroicInstall> found;
    std::vector<HeroicInstall> expected;
  };
  const Case cases[] = {
      {"amazon",
       parse_heroic_nile_installed(nile_record),
       {{"/home/player/Games/Heroic/Crown", "amzn1.adg.product.5a1b", nile}}},
      {"amazon an object", parse_heroic_nile_installed(R"({"installed": []})"), {}},
      {"amazon cut short", parse_heroic_nile_installed(nile_record.substr(0, 60)), {}},
      {"sideloaded",
       parse_heroic_sideload_library(sideload_record),
       {{"/home/player/Games/Tux", "kR3tF", sideload}, {"/home/player/Games/Old", "old", sideload}}},
      {"sideloaded without its list", parse_heroic_sideload_library("{}"), {}},
      {"sideloaded list not an array", parse_heroic_sideload_library(R"({"games": {}})"), {}},
      {"sideloaded not UTF-8", parse_heroic_sideload_library("{\"\xFF\": 1}"), {}},
      // zoom/games.ts writes GOG's layout, appName its ZOOM id.
      {"ZOOM",
       parse_heroic_zoom_installed(
           R"({"installed": [{"platform": "windows", "executable": "/home/player/Games/Heroic/Ys/ys.exe", )"
           R"("install_path": "/home/player/Games/Heroic/Ys", "install_size": "2 GiB", "is_dlc": false, )"
           R"("version": "1.0", "appName": "8d2e", "installedDLCs": [], "language": "en"}, )"
           R"({"install_path": "/home/player/Games/Heroic/NoName"}, {"appName": "nopath"}, 7]})"),
       {{"/home/player/Games/Heroic/Ys", "8d2e", zoom}}},
      {"ZOOM a list", parse_heroic_zoom_installed(R"([{"appName": "8d2e", "install_path": "/g"}])"), {}},
      {"ZOOM not JSON", parse_heroic_zoom_installed(R"({"installed": [)"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.found, c.expected);
  }
}

// A game the player added: Heroic keeps its program's folder, and the
// game's own is looked for up from there.
TEST(Heroic, ASideloadedGamesFolderIsWalkedUpToFromItsProgram) {
  // The home folder holds the validation files as well, and it lies three folders above
  // Games/Loose/bin. A walk without a stop at the home would take the whole home for the game.
  PlayerHome home(test_name());
  const std::string game = home.machine.make_game("home/Games/Ashen", kFiles);
  home.machine.make_folder("home/Games/Ashen/bin/x64/deep/er");
  home.machine.make_game("home/Games/Flat", kFiles);
  home.machine.make_game("home", kFiles);  // files in the home folder itself
  home.machine.make_folder("home/Games/Loose/bin");
  struct Case {
    const char* name;
    std::string folder_name;
    std::string found;
  };
  // Where the walk finds nothing, the recorded folder comes back unchanged. From bin/x64 the game
  // is two steps up and is found; from bin/x64/deep/er it would take four, which is beyond the
  // limit.
  const Case cases[] = {
      {"two folders below", game + "/bin/x64", game},
      {"the folder itself", home.path("Games/Flat"), home.path("Games/Flat")},
      {"four folders below: too deep", game + "/bin/x64/deep/er", game + "/bin/x64/deep/er"},
      {"never up to the home folder", home.path("Games/Loose/bin"), home.path("Games/Loose/bin")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HeroicInstall install{c.folder_name, "kR3tF", HeroicRunner::sideload};
    EXPECT_EQ(heroic_game_folder(install, kFiles, home.linux_home()), c.found);
    // The folder is the game's only for a game the player added.
    EXPECT_EQ(heroic_game_folder({c.folder_name, "1", HeroicRunner::gog}, kFiles, home.linux_home()), c.folder_name);
  }
  // The record names bin/x64 while the game is asked for by its root, so the address is found only
  // if the same walk up is applied to the record before comparing.
  EXPECT_EQ(heroic_launch_address(game, HeroicRunner::sideload, {{game + "/bin/x64", "kR3tF", HeroicRunner::sideload}},
                                  kFiles, home.linux_home()),
            "heroic://launch/kR3tF");
  // A ZOOM install has no launch address, even with exactly the right folder.
  EXPECT_EQ(
      heroic_launch_address(game, HeroicRunner::zoom, {{game, "8d2e", HeroicRunner::zoom}}, kFiles, home.linux_home()),
      std::nullopt);
}

// Runs the same two records through each place Heroic may keep its folder. XDG_CONFIG_HOME moves
// only the base; the files below it keep their layout.
TEST(Heroic, NativeAndFlatpakRecordsBecomeEpicAndGogCandidates) {
  struct Case {
    const char* name;
    const char* config;  // Heroic's folder under the home
    bool config_home;    // XDG_CONFIG_HOME points at the home's "xdg"
  };
  for (const Case& c : {Case{"native", ".config/heroic", false}, Case{"moved config", "xdg/heroic", true},
                        Case{"flatpak", ".var/app/com.heroicgameslauncher.hgl/config/heroic", false}}) {
    SCOPED_TRACE(c.name);
    PlayerHome home(test_name());
    if (c.config_home) home.config_home = home.path("xdg");
    const std::string epic_game = home.machine.make_game("games/Epic Game", kFiles);
    const std::string gog_game = home.machine.make_game("games/Gog Game", kFiles);
    const std::string config = std::string("home/") + c.config;
    home.machine.write(config + "/gog_store/installed.json", R"({"installed":[{"platform":"windows","install_path":")" +
                                                                 gog_game +
                                                                 R"(","appName":"1207658924","is_dlc":false}]})");
    home.machine.write(config + "/legendaryConfig/legendary/installed.json",
                       R"({"Quail":{"app_name":"Quail","install_path":")" + epic_game + R"(","is_dlc":false}})");

    // Legendary's games come before GOG's, although the GOG file was written first. That order
    // carries over to the candidates.
    EXPECT_EQ(heroic_installs(home.linux_home()),
              (std::vector<HeroicInstall>{{epic_game, "Quail", HeroicRunner::legendary},
                                          {gog_game, "1207658924", HeroicRunner::gog}}));
    EXPECT_EQ(collect_store_candidates(record(), home.sources()),
              (std::vector<GameCandidate>{{epic_game, "EGS"}, {gog_game, "GOG"}}));
    // Both folders hold a complete game, so with no folder given the first candidate wins. Given
    // the second folder, discovery returns that one with its own label.
    EXPECT_EQ(discover_game(record(), std::nullopt, home.sources()), (GameCandidate{epic_game, "EGS"}));
    EXPECT_EQ(discover_game(record(), gog_game, home.sources()), (GameCandidate{gog_game, "GOG"}));
  }
}

// The GOG copy is complete too, so the Steam copy wins by order alone. The broken Legendary file
// sits beside the GOG record and must not take it along. The GOG entry has no "is_dlc" and still
// counts as a game.
TEST(Heroic, ASteamCopyIsPreferredAndBrokenRecordsAreSkipped) {
  PlayerHome home(test_name());
  const std::string steam_game = home.machine.make_game("home/.steam/steam/steamapps/common/G", kFiles);
  home.write_manifest("home/.steam/steam", "G", "1");
  const std::string gog_game = home.machine.make_game("games/Gog", kFiles);
  home.machine.write("home/.config/heroic/gog_store/installed.json",
                     R"({"installed":[{"install_path":")" + gog_game + R"(","appName":"1"}]})");
  home.machine.write("home/.config/heroic/legendaryConfig/legendary/installed.json", "{ broken");
  EXPECT_EQ(discover_game(record(), std::nullopt, home.sources()), (GameCandidate{steam_game, "Steam"}));
  EXPECT_EQ(collect_store_candidates(record(), home.sources()),
            (std::vector<GameCandidate>{{steam_game, "Steam"}, {gog_game, "GOG"}}));
}

TEST(LinuxSteam, ALibrarySpeltSteamAppsIsReadInAnyLetterCase) {
  PlayerHome home(test_name());
  const std::string games = home.machine.path("games");
  // The Steam folder's own list under "SteamApps", a second library's
  // under "STEAMAPPS", as older clients and copied libraries have them.
  home.machine.make_folder("home/.steam/steam/SteamApps");
  const std::string steam = home.path(".steam/steam");
  // This list maps each index straight to a path text instead of a table, the other shape a
  // library list may have.
  home.machine.write("home/.steam/steam/SteamApps/libraryfolders.vdf",
                     "\"libraryfolders\"\n{\n\t\"0\"\t\"" + steam + "\"\n\t\"1\"\t\"" + games + "\"\n}\n");
  home.machine.write("home/.steam/steam/SteamApps/appmanifest_4000.acf",
                     "\"AppState\"\n{\n\t\"appid\"\t\"4000\"\n\t\"installdir\"\t\"Near\"\n}\n");
  home.machine.write("games/STEAMAPPS/appmanifest_4000.acf",
                     "\"AppState\"\n{\n\t\"appid\"\t\"4000\"\n\t\"installdir\"\t\"Far\"\n}\n");
  // The candidate paths keep the spelling found on disk, since on a case-sensitive file system
  // another spelling would lead nowhere.
  EXPECT_EQ(folders_of(collect_store_candidates(record(), home.sources())),
            (std::vector<std::string>{join(steam, "SteamApps/common/Near"), join(games, "STEAMAPPS/common/Far")}));
  // Where both spellings are there, "steamapps" is the one Steam uses.
  home.machine.write("games/steamapps/appmanifest_4000.acf",
                     "\"AppState\"\n{\n\t\"appid\"\t\"4000\"\n\t\"installdir\"\t\"Lower\"\n}\n");
  // STEAMAPPS still exists beside the new folder, so this holds only where the file system tells
  // letter case apart. "Far" disappears because one folder per library is read, not both.
  EXPECT_EQ(folders_of(collect_store_candidates(record(), home.sources())),
            (std::vector<std::string>{join(steam, "SteamApps/common/Near"), join(games, "steamapps/common/Lower")}));
}

TEST(Lutris, InstalledGamesOfTheNativeAndFlatpakRecordsAreRead) {
  PlayerHome home(test_name());
  const std::string native = home.path(".local/share/lutris/pga.db");
  const std::string flatpak = home.path(".var/app/net.lutris.Lutris/data/lutris/pga.db");
  // The columns are id, slug, directory and installed flag. The rows are out of id order on
  // purpose, since the result is expected by id: 2 before 3.
  testing::write_lutris_record(native, {
                                           {3, "ashen-vale", "/home/p/Games/ashen-vale", 1},
                                           {4, "removed", "/home/p/Games/removed", 0},  // not installed
                                           {5, "no-folder", std::nullopt, 1},
                                           {6, "relative", "Games/relative", 1},
                                           {2, "lighthouse", "/home/p/Games/lighthouse", 1},
                                       });
  testing::write_lutris_record(flatpak, {{1, "tux", "/home/p/Games/tux", 1}});
  // The Flatpak flag is set by name, because the config fields between the directory and the flag
  // are to keep their defaults.
  LutrisGame tux{"1", "/home/p/Games/tux"};
  tux.flatpak = true;
  // The native record's games come first. The game without a folder and the one with a relative
  // folder are dropped as well as the removed one, as no config here names a program for them.
  EXPECT_EQ(lutris_games(home.linux_home()),
            (std::vector<LutrisGame>{{"2", "/home/p/Games/lighthouse"}, {"3", "/home/p/Games/ashen-vale"}, tux}));
}

TEST(Lutris, ARecordLutrisHoldsLockedIsStillReadAndBrokenOnesGiveNothing) {
  PlayerHome home(test_name());
  const std::string native = home.path(".local/share/lutris/pga.db");
  testing::write_lutris_record(native, {{3, "ashen-vale", "/home/p/Games/ashen-vale", 1}});
  // Lutris in the middle of writing: an exclusive lock held on the file.
  sqlite3* lutris = testing::open_lutris_record(native);
  // BEGIN EXCLUSIVE locks other connections out for the usual kind of read, and the UPDATE stays
  // uncommitted. Without the assertion the test could pass with no lock held at all.
  ASSERT_EQ(sqlite3_exec(lutris, "BEGIN EXCLUSIVE; UPDATE games SET lastplayed = 1", nullptr, nullptr, nullptr),
            SQLITE_OK);
  EXPECT_EQ(lutris_games(home.linux_home()), (std::vector<LutrisGame>{{"3", "/home/p/Games/ashen-vale"}}));
  // The read left Lutris's write alone: it still commits.
  EXPECT_EQ(sqlite3_exec(lutris, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  // Closed before the loop overwrites the same path, so that no open connection refers to the old
  // content.
  sqlite3_close(lutris);

  struct Case {
    const char* name;
    std::string bytes;
  };
  // The last text is the start of a real SQLite header, 15 of its 16 bytes, so it looks like a
  // database only at first sight.
  const Case cases[] = {
      {"empty file", ""},
      {"not a database", "{ \"games\": [] }"},
      {"cut short", "SQLite format 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    home.machine.write("home/.local/share/lutris/pga.db", c.bytes);
    EXPECT_EQ(lutris_games(home.linux_home()), std::vector<LutrisGame>{});
  }
  // A database without Lutris's table.
  std::filesystem::remove(native);
  // The garbage had to be removed first, since SQLite can't create a table in a file that is not a
  // database.
  sqlite3* other = testing::open_lutris_record(native);
  sqlite3_exec(other, "CREATE TABLE things (id INTEGER)", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(lutris_games(home.linux_home()), std::vector<LutrisGame>{});
}

// A prefix counts only when it is a text under the "game" map and comes out as an absolute path.
// Everything else, from a list to broken YAML, gives nullopt, so a caller needs only one check.
TEST(Lutris, AGamesConfigNamesItsPrefixAndBrokenConfigsNameNone) {
  struct Case {
    const char* name;
    std::string yml;
    std::optional<std::string> prefix;
  };
  // ~ is replaced only alone or before a slash; ~other would mean another user's home and is
  // refused. The lone '~' is quoted because a bare one is null in YAML. The text of 100000
  // brackets has to be turned down by a depth limit rather than exhaust the stack, and \0 is a
  // YAML escape that puts a real NUL into the path.
  const Case cases[] = {
      {"an absolute prefix",
       "game:\n  exe: /home/p/Games/ashen/drive_c/Ashen/Game.exe\n  prefix: /home/p/Games/ashen\n"
       "system:\n  disable_runtime: false\nwine:\n  version: lutris-7.2\n",
       "/home/p/Games/ashen"},
      {"under the home folder", "game:\n  prefix: ~/Games/ashen\n", "/home/p/Games/ashen"},
      {"the home folder itself", "game:\n  prefix: '~'\n", "/home/p"},
      {"a quoted Cyrillic path", "game: {prefix: \"/home/p/Игры/Маяк\"}\n", "/home/p/Игры/Маяк"},
      {"another user's home", "game:\n  prefix: ~other/Games/ashen\n", std::nullopt},
      {"a relative path", "game:\n  prefix: Games/ashen\n", std::nullopt},
      {"no prefix key", "game:\n  exe: /home/p/g/Game.exe\n", std::nullopt},
      {"an empty prefix", "game:\n  prefix: ''\n", std::nullopt},
      {"prefix outside the game map", "prefix: /home/p/Games/ashen\n", std::nullopt},
      {"the game map a list", "game:\n- prefix: /home/p/Games/ashen\n", std::nullopt},
      {"the prefix a map", "game:\n  prefix: {path: /home/p/Games/ashen}\n", std::nullopt},
      {"a null prefix", "game:\n  prefix: null\n", std::nullopt},
      {"an empty file", "", std::nullopt},
      {"a lone scalar", "game", std::nullopt},
      {"broken syntax", "game: {prefix: /home/p/Games/ashen\n", std::nullopt},
      {"a tab for indentation", "game:\n\tprefix: /home/p/Games/ashen\n", std::nullopt},
      {"an unknown alias", "game:\n  prefix: *nowhere\n", std::nullopt},
      {"nesting far too deep", std::string(100000, '['), std::nullopt},
      {"a NUL in the path", std::string("game: {prefix: \"/home/p/a\\0b\"}\n"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The home is passed as plain text, so the parse needs no folder on disk.
    EXPECT_EQ(parse_lutris_game_prefix(c.yml, "/home/p"), c.prefix);
  }
  // `~` without an absolute home names nothing.
  EXPECT_EQ(parse_lutris_game_prefix("game:\n  prefix: ~/Games/ashen\n", ""), std::nullopt);
}

// There are two kinds of failure: text that is broken or not a map gives nullopt, while a readable
// map with unusable values gives a config with those fields empty.
TEST(Lutris, AGamesConfigGivesItsProgramPrefixAndWine) {
  struct Case {
    const char* name;
    std::string yml;
    std::optional<LutrisGameConfig> config;
  };
  // A relative program is kept as written, because the game's directory needed to resolve it isn't
  // known here. A Wine version becomes a folder name under the runners, so one with a slash or
  // leading upwards is dropped. The YAML escape \xff means the character U+00FF, hence the two
  // UTF-8 bytes C3 BF.
  const Case cases[] = {
      {"an installer's config",
       testing::lutris_installer_config("/home/p/Games/ashen/drive_c/GOG Games/Ashen/Game.exe", "/home/p/Games/ashen",
                                        "wine-ge-8-26-x86_64"),
       LutrisGameConfig{"/home/p/Games/ashen/drive_c/GOG Games/Ashen/Game.exe", "/home/p/Games/ashen",
                        "wine-ge-8-26-x86_64"}},
      {"added locally", testing::lutris_added_config("~/Games/Ashen/Game.exe"),
       LutrisGameConfig{"/home/p/Games/Ashen/Game.exe", std::nullopt, std::nullopt}},
      {"a relative program", "game:\n  exe: drive_c/Ashen/Game.exe\n",
       LutrisGameConfig{"drive_c/Ashen/Game.exe", std::nullopt, std::nullopt}},
      // PyYAML's safe_dump escapes what is not ASCII.
      {"an escaped Cyrillic path", "game:\n  exe: \"/home/p/\\u0418\\u0433\\u0440\\u044B/Game.exe\"\n",
       LutrisGameConfig{"/home/p/Игры/Game.exe", std::nullopt, std::nullopt}},
      {"another user's home", "game:\n  exe: ~other/Game.exe\n", LutrisGameConfig{}},
      {"a program list", "game:\n  exe: [a, b]\n", LutrisGameConfig{}},
      {"an empty program", "game:\n  exe: ''\n", LutrisGameConfig{}},
      {"a null Wine version", "wine:\n  version: null\n", LutrisGameConfig{}},
      {"a Wine version leading out", "wine:\n  version: ../../bin\n", LutrisGameConfig{}},
      {"a Wine version with a slash", "wine:\n  version: a/b\n", LutrisGameConfig{}},
      {"the wine section a list", "wine:\n- version: lutris-7.2\n", LutrisGameConfig{}},
      {"sections only", "system: {}\nwine: {}\n", LutrisGameConfig{}},
      {"a list", "- game\n", std::nullopt},
      {"broken syntax", "game: {exe: /a\n", std::nullopt},
      {"not UTF-8 in a quoted text", "game:\n  exe: \"\\xff\"\n",
       LutrisGameConfig{"\xc3\xbf", std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_lutris_game_config(c.yml, "/home/p"), c.config);
  }
}

// Where each Lutris keeps a game's config (lutris/settings.py CONFIG_DIR):
// the config folder's when Lutris made one, else the data folder's; the
// Flatpak's in its own two; $XDG_CONFIG_HOME moves the native one.
TEST(Lutris, AGamesConfigIsReadFromTheFoldersItsLutrisKeepsThem) {
  // The last two fields have defaults, so the plain rows state only the folder, and the rows that
  // stray from them set both.
  struct Case {
    const char* name;
    bool flatpak;
    std::string config;  // under the home folder
    bool xdg_config = false;
    bool found = true;
  };
  // Found and not-found rows pair up: a config in the other Lutris' folder, or in ~/.config once
  // XDG_CONFIG_HOME points elsewhere, must not be used.
  const Case cases[] = {
      {"the data folder", false, ".local/share/lutris/games"},
      {"the config folder of Lutris before 0.5.15", false, ".config/lutris/games"},
      {"XDG_CONFIG_HOME", false, "xdg-config/lutris/games", true},
      {"the Flatpak's config folder", true, ".var/app/net.lutris.Lutris/config/lutris/games"},
      {"the Flatpak's data folder", true, ".var/app/net.lutris.Lutris/data/lutris/games"},
      {"the native folder for a Flatpak game", true, ".local/share/lutris/games", false, false},
      {"the Flatpak's folder for a native game", false, ".var/app/net.lutris.Lutris/config/lutris/games", false, false},
      {"~/.config when XDG_CONFIG_HOME moved it", false, ".config/lutris/games", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The row's index goes into the folder name, so a config left by one row can't be found by the
    // next.
    PlayerHome home(test_name() + "-" + std::to_string(&c - cases));
    if (c.xdg_config) home.config_home = home.path("xdg-config");
    const std::string data = c.flatpak ? ".var/app/net.lutris.Lutris/data/lutris" : ".local/share/lutris";
    // The directory is empty, so the game can be listed only by the program its config names. That
    // makes the list itself show whether the config was read.
    testing::write_lutris_record(home.path(data + "/pga.db"), {{4, "ashen", "", 1}});
    // The config's name is the slug, a dash and a number, which is how it is matched to the row
    // with the slug "ashen".
    home.machine.write("home/" + c.config + "/ashen-1700000000.yml",
                       testing::lutris_added_config("/home/p/Ashen/Game.exe"));
    std::vector<LutrisGame> expected;
    // When the config isn't found the expected list stays empty: a game with neither directory nor
    // program is not listed.
    if (c.found) {
      expected.push_back({"4", "", "/home/p/Ashen/Game.exe"});
      expected.back().flatpak = c.flatpak;
    }
    EXPECT_EQ(lutris_games(home.linux_home()), expected);
  }
}

// The game's folder is walked up to from its program: the first folder
// holding the validation files, never above the game's directory or prefix.
TEST(Lutris, TheGamesFolderIsFoundFromItsProgram) {
  struct Case {
    const char* name;
    std::string directory;  // under the home folder; "" for a game added locally
    std::string exe;        // as the config has it
    std::string prefix;     // the config's, "" for none
    std::string game;       // where the validation files are, under the home folder
    std::string found;      // the candidate, under the home folder
  };
  // When no folder on the way up holds the files, the game's directory is the answer, or the
  // program's own folder if there is no directory. So "files only above the directory" ends at
  // Games/ashen, and the two games added locally with files too high up end beside their program.
  const Case cases[] = {
      {"an installer's game under drive_c", "Games/ashen", "{home}/Games/ashen/drive_c/GOG Games/Ashen/Game.exe",
       "{home}/Games/ashen", "Games/ashen/drive_c/GOG Games/Ashen", "Games/ashen/drive_c/GOG Games/Ashen"},
      {"a program relative to the directory", "Games/ashen", "drive_c/Ashen/Game.exe", "", "Games/ashen/drive_c/Ashen",
       "Games/ashen/drive_c/Ashen"},
      {"a program below the game's folder", "Games/ashen", "{home}/Games/ashen/drive_c/Ashen/bin/x64/Ashen.exe", "",
       "Games/ashen/drive_c/Ashen", "Games/ashen/drive_c/Ashen"},
      {"files only above the directory", "Games/ashen", "{home}/Games/ashen/drive_c/Ashen/Game.exe", "", "Games",
       "Games/ashen"},
      {"a native game in its directory", "Games/ashen", "bin/ashen.x86_64", "", "Games/ashen", "Games/ashen"},
      {"added locally", "", "~/Games/Ashen/bin/Ashen.exe", "", "Games/Ashen", "Games/Ashen"},
      {"added locally, never up to the home folder", "", "{home}/Games/Ashen/Game.exe", "", "", "Games/Ashen"},
      {"added locally in a prefix, never above it", "", "{home}/Prefixes/a/drive_c/Ashen/Game.exe", "{home}/Prefixes/a",
       "Prefixes", "Prefixes/a/drive_c/Ashen"},
      {"a program outside the directory", "Games/ashen", "/nowhere/Game.exe", "", "Games/ashen", "Games/ashen"},
  };
  // Paths can't be written out in the table because the home exists only once PlayerHome is made.
  // The 6 is the length of {home}, and only the first occurrence is replaced, which is enough for
  // one path.
  const auto expand = [](std::string text, const std::string& home) {
    if (const auto at = text.find("{home}"); at != std::string::npos) text.replace(at, 6, home);
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerHome home(test_name() + "-" + std::to_string(&c - cases));
    // An empty `game` puts the validation files into the home folder itself, the place the walk
    // must not reach.
    home.machine.make_game(c.game.empty() ? "home" : "home/" + c.game, kFiles);
    // An empty directory stays empty instead of turning into the home folder, which home.path("")
    // would return.
    const std::string directory = c.directory.empty() ? "" : home.path(c.directory);
    testing::write_lutris_record(home.path(".local/share/lutris/pga.db"), {{3, "ashen", directory, 1}});
    home.machine.write("home/.local/share/lutris/games/ashen-1700000000.yml",
                       testing::lutris_added_config(expand(c.exe, home.path()), expand(c.prefix, home.path())));
    std::vector<GameCandidate> found;
    // Asks the store directly rather than discover_game, since several rows expect a folder
    // without the validation files, which shows the fallback itself.
    lutris_store().add_candidates(record(), home.sources(), found);
    EXPECT_EQ(found, (std::vector<GameCandidate>{{home.path(c.found), std::string(kPlatformLutris)}}));
  }
}

// The Wine a game's config names, where Lutris keeps it; a missing one is
// said, never replaced by another Wine that would upgrade the prefix.
TEST(Lutris, AGamesWineIsTheOneItsConfigNames) {
  // Lays out each shape a Wine may have: a plain build with bin/wine, and Proton builds with a
  // proton script and their Wine under files/ or dist/. Proton-Broken has the script but no Wine,
  // so finding the folder alone is not enough.
  PlayerHome home(test_name());
  const std::string runners = ".local/share/lutris/runners/wine";
  home.machine.write("home/" + runners + "/lutris-7.2/bin/wine", "#!/bin/sh\n");
  home.machine.write("home/" + runners + "/GE-Proton9-20/proton", "#!/usr/bin/env python3\n");
  home.machine.write("home/" + runners + "/GE-Proton9-20/files/bin/wine", "#!/bin/sh\n");
  home.machine.write("home/" + runners + "/Proton-Broken/proton", "#!/usr/bin/env python3\n");
  home.machine.write("home/.var/app/net.lutris.Lutris/data/lutris/runners/wine/wine-ge-8-26-x86_64/bin/wine",
                     "#!/bin/sh\n");
  home.machine.write("home/.steam/steam/steamapps/common/Proton 9.0 (Beta)/proton", "#!/usr/bin/env python3\n");
  home.machine.write("home/.steam/steam/steamapps/common/Proton 9.0 (Beta)/dist/bin/wine", "#!/bin/sh\n");
  home.machine.write("home/custom/wine", "#!/bin/sh\n");
  struct Case {
    const char* name;
    std::optional<std::string> version;
    bool flatpak;
    std::optional<std::string> custom;
    // Three outcomes: a path to run, an empty optional when no particular Wine is to be used, and
    // a message when the one that is named can't be found.
    std::expected<std::optional<std::string>, std::string> wine;
  };
  // A native game and a Flatpak game each see only their own Lutris' runners: lutris-7.2 is
  // installed natively, yet a Flatpak game asking for it gets the message. "system", "ge-proton"
  // and no version at all name no file, so they give the empty optional rather than an error.
  const Case cases[] = {
      {"a Lutris Wine", "lutris-7.2", false, std::nullopt, home.path(runners + "/lutris-7.2/bin/wine")},
      {"a Proton build in Lutris' runners", "GE-Proton9-20", false, std::nullopt,
       home.path(runners + "/GE-Proton9-20/files/bin/wine")},
      {"a Proton of Steam's library", "Proton 9.0 (Beta)", false, std::nullopt,
       home.path(".steam/steam/steamapps/common/Proton 9.0 (Beta)/dist/bin/wine")},
      {"the Flatpak's own runners", "wine-ge-8-26-x86_64", true, std::nullopt,
       home.path(".var/app/net.lutris.Lutris/data/lutris/runners/wine/wine-ge-8-26-x86_64/bin/wine")},
      {"a custom Wine", "custom", false, home.path("custom/wine"), home.path("custom/wine")},
      {"the system's Wine", "system", false, std::nullopt, std::optional<std::string>()},
      {"GE-Proton through umu", "ge-proton", false, std::nullopt, std::optional<std::string>()},
      {"Lutris' default", std::nullopt, false, std::nullopt, std::optional<std::string>()},
      {"a Wine not installed", "lutris-8.0", false, std::nullopt, std::unexpected(lutris_wine_missing("lutris-8.0"))},
      {"the other Lutris' Wine", "lutris-7.2", true, std::nullopt, std::unexpected(lutris_wine_missing("lutris-7.2"))},
      {"a Proton build without its Wine", "Proton-Broken", false, std::nullopt,
       std::unexpected(lutris_wine_missing("Proton-Broken"))},
      {"a custom Wine not there", "custom", false, home.path("custom/gone"),
       std::unexpected(lutris_wine_missing("custom"))},
      {"WineHQ's staging, not installed", "winehq-staging", false, std::nullopt,
       std::unexpected(lutris_wine_missing("winehq-staging"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LutrisGame game{"3", home.path("Games/ashen")};
    game.wine_version = c.version;
    game.custom_wine = c.custom;
    game.flatpak = c.flatpak;
    EXPECT_EQ(lutris_game_wine(game, home.linux_home()), c.wine);
  }
  EXPECT_EQ(lutris_wine_missing("lutris-8.0"),
            "Не найден Wine «lutris-8.0», с которым Lutris запускает игру. Установите его в Lutris: другой Wine "
            "обновил бы префикс игры");

  // The game is the one whose prefix it is: its config's, else the one its
  // program lies in.
  const std::string prefix = home.path("Games/ashen");
  // Its config names no prefix, so the prefix has to be recognised from the program's path. The
  // system.reg written next, with drive_c beside it, makes the folder look like a Wine prefix.
  const std::string added = home.path("Prefixes/added");
  home.machine.write("home/Prefixes/added/system.reg", "WINE REGISTRY Version 2\n");
  home.machine.make_folder("home/Prefixes/added/drive_c/Ashen");
  home.machine.make_folder("home/Games/ashen/drive_c");
  testing::write_lutris_record(home.path(".local/share/lutris/pga.db"), {{3, "ashen", prefix, 1}, {4, "added", "", 1}});
  home.machine.write("home/.local/share/lutris/games/ashen-1700000000.yml",
                     testing::lutris_installer_config(prefix + "/drive_c/Ashen/Game.exe", prefix, "lutris-8.0"));
  home.machine.write(
      "home/.local/share/lutris/games/added-1700000000.yml",
      testing::lutris_added_config(added + "/drive_c/Ashen/Game.exe") + "wine:\n  version: GE-Proton9-20\n");
  // The Wine this game names, lutris-8.0, is not installed, so the message comes through from the
  // game's config to the question about its prefix.
  EXPECT_EQ(lutris_prefix_wine(home.linux_home(), prefix), std::unexpected(lutris_wine_missing("lutris-8.0")));
  using Found = std::expected<std::optional<std::string>, std::string>;
  EXPECT_EQ(lutris_prefix_wine(home.linux_home(), added),
            Found(std::optional<std::string>(home.path(runners + "/GE-Proton9-20/files/bin/wine"))));
  // Games lies above a prefix and is none itself, so no game answers for it and no Wine is
  // prescribed.
  EXPECT_EQ(lutris_prefix_wine(home.linux_home(), home.path("Games")), Found(std::optional<std::string>()));
}

TEST(Lutris, AGamesPrefixIsTakenFromItsConfigInAnyOfLutrisFolders) {
  PlayerHome home(test_name());
  // Makes the game's directory and returns its full path, which goes both into the record and into
  // the questions below.
  const auto game = [&home](const std::string& slug) {
    home.machine.make_folder("home/Games/" + slug);
    return home.path("Games/" + slug);
  };
  const std::string ashen = game("ashen-vale");
  const std::string lighthouse = game("lighthouse");
  const std::string old = game("old");
  const std::string bare = game("bare");
  const std::string lost = game("lost");
  const std::string tux = game("tux");
  testing::write_lutris_record(home.path(".local/share/lutris/pga.db"), {
                                                                            {3, "ashen-vale", ashen, 1},
                                                                            {4, "lighthouse", lighthouse, 1},
                                                                            {5, "old", old, 1},
                                                                            {6, "bare", bare, 1},
                                                                            {7, "lost", lost, 1},
                                                                        });
  testing::write_lutris_record(home.path(".var/app/net.lutris.Lutris/data/lutris/pga.db"), {{1, "tux", tux, 1}});
  // The ~ here stands for the test's own home, so the expected prefix is built with home.path,
  // while the other configs name absolute paths that need not exist.
  home.machine.write("home/.local/share/lutris/games/ashen-vale-1700000000.yml",
                     "game:\n  exe: " + ashen + "/Game.exe\n  prefix: ~/Prefixes/ashen\n");
  home.machine.write("home/.local/share/lutris/games/lighthouse-1700000000.yml", "game: {prefix: [");
  home.machine.write("home/.config/lutris/games/old-1700000000.yml", "game:\n  prefix: /home/p/old-prefix\n");
  home.machine.write("home/.local/share/lutris/games/bare-1700000000.yml", "game:\n  exe: Game.exe\n");
  home.machine.write("home/.var/app/net.lutris.Lutris/data/lutris/games/tux-1700000000.yml",
                     "game:\n  prefix: /home/p/tux-prefix\n");
  // lost's config is missing.
  home.machine.write("home/Games/ashen-vale/bin/Game.exe", "MZ");

  struct Case {
    const char* name;
    std::string path;
    std::optional<std::string> prefix;
  };
  // Any path inside a game's directory leads to that game, including one whose last two parts
  // don't exist yet, as when a file is about to be written. The folder above the games belongs to
  // none of them, and a relative path is not resolved.
  const Case cases[] = {
      {"the game's directory", ashen, home.path("Prefixes/ashen")},
      {"a folder in it", ashen + "/bin", home.path("Prefixes/ashen")},
      {"a file in it", ashen + "/bin/Game.exe", home.path("Prefixes/ashen")},
      {"a file in it, not yet there", ashen + "/bin/new/Game.dll", home.path("Prefixes/ashen")},
      {"a broken config", lighthouse, std::nullopt},
      {"the older config folder", old, "/home/p/old-prefix"},
      {"a config without a prefix", bare, std::nullopt},
      {"a missing config", lost, std::nullopt},
      {"the Flatpak's game and config", tux, "/home/p/tux-prefix"},
      {"the folder above a game", home.path("Games"), std::nullopt},
      {"a folder of no game", home.path(), std::nullopt},
      {"a relative path", "Games/ashen-vale", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lutris_game_prefix(home.linux_home(), c.path), c.prefix);
  }
}

TEST(Bottles, ProgramsOfTheNativeAndFlatpakBottlesAreReadAndStartThroughBottlesCli) {
  PlayerHome home(test_name());
  const std::string native = home.path(".local/share/bottles/bottles");
  const std::string flatpak = home.path(".var/app/com.usebottles.bottles/data/bottles/bottles");
  // The first program lies inside the bottle and the second outside it; both are listed, since a
  // bottle can start programs from anywhere.
  home.machine.write("home/.local/share/bottles/bottles/Games/bottle.yml",
                     testing::bottle_yml("Games", {{"Ashen Vale", native + "/Games/drive_c/Games/Ashen Vale/Game.exe"},
                                                   {"Tux Racer", "/home/p/Games/tux/tux.exe"}}));
  // A bottle whose Name differs from its folder is run by its Name.
  home.machine.write("home/.local/share/bottles/bottles/Apps/bottle.yml",
                     testing::bottle_yml("Office Apps", {{"Notes", "/home/p/apps/notes.exe"}}));
  home.machine.write("home/.var/app/com.usebottles.bottles/data/bottles/bottles/Flat/bottle.yml",
                     testing::bottle_yml("Flat", {{"Lighthouse", "/home/p/Games/lighthouse/bin/lh.exe"}}));
  // A bottle without a record, and one with no programs.
  home.machine.make_folder("home/.local/share/bottles/bottles/Empty");
  home.machine.write("home/.local/share/bottles/bottles/Bare/bottle.yml", testing::bottle_yml("Bare", {}));

  const std::vector<BottlesGame> games = bottles_games(home.linux_home());
  // Native bottles come first, in the order of their folders: "Apps" precedes "Games" although its
  // Name is "Office Apps" and its file was written later. Within a bottle the programs keep the
  // record's order. The folder is the program's path without its file name.
  EXPECT_EQ(games, (std::vector<BottlesGame>{
                       {"Office Apps", "Notes", "/home/p/apps", native + "/Apps", false},
                       {"Games", "Ashen Vale", native + "/Games/drive_c/Games/Ashen Vale", native + "/Games", false},
                       {"Games", "Tux Racer", "/home/p/Games/tux", native + "/Games", false},
                       {"Flat", "Lighthouse", "/home/p/Games/lighthouse/bin", flatpak + "/Flat", true},
                   }));
  // Has to stop the test, because games[1] and games[3] are read next.
  ASSERT_EQ(games.size(), 4U);
  EXPECT_EQ(bottles_commands(games[1]),
            (std::vector<LauncherCommand>{{"bottles-cli", {"run", "-b", "Games", "-p", "Ashen Vale"}}}));
  // Inside the Flatpak the same tool is started through --command; the arguments after the
  // application id are the ones the native call gets.
  EXPECT_EQ(bottles_commands(games[3]),
            (std::vector<LauncherCommand>{{"flatpak",
                                           {"run", "--command=bottles-cli", "com.usebottles.bottles", "run", "-b",
                                            "Flat", "-p", "Lighthouse"}}}));
}

TEST(Bottles, AGameIsLookedForInItsProgramsFolderAndAFewAbove) {
  // These cases work on path texts alone; the test makes none of these folders.
  const LinuxHome home{"/home/p", std::nullopt, std::nullopt};
  const std::string bottle = "/home/p/.local/share/bottles/bottles/Games";
  struct Case {
    std::string folder;
    std::vector<std::string> folders;
  };
  // The list holds the starting folder and at most three above it, nearest first. From Win64 it
  // ends at drive_c/Games/Vale after four entries, and from drive_c/Games/bin it ends sooner
  // because drive_c is next. A limit as the starting folder is still kept, so drive_c gives
  // itself.
  const Case cases[] = {
      {bottle + "/drive_c/Games/Vale/Vale/Binaries/Win64",
       {bottle + "/drive_c/Games/Vale/Vale/Binaries/Win64", bottle + "/drive_c/Games/Vale/Vale/Binaries",
        bottle + "/drive_c/Games/Vale/Vale", bottle + "/drive_c/Games/Vale"}},
      // Never the bottle's drive_c or the bottle itself.
      {bottle + "/drive_c/Games/bin", {bottle + "/drive_c/Games/bin", bottle + "/drive_c/Games"}},
      {bottle + "/drive_c", {bottle + "/drive_c"}},
      // Outside the bottle: never the home folder or the root.
      {"/home/p/Games/tux/bin", {"/home/p/Games/tux/bin", "/home/p/Games/tux", "/home/p/Games"}},
      {"/mnt/games/tux", {"/mnt/games/tux", "/mnt/games", "/mnt"}},
      {"/tux", {"/tux"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(bottles_game_folders({"Games", "G", c.folder, bottle, false}, home), c.folders);
  }

  // Discovery finds the game above its program's folder and starts it
  // through the bottle's program.
  PlayerHome player(test_name());
  // The program is placed in data/, so its own folder lacks data/core.pak and the game is
  // recognised only one step higher.
  const std::string game = player.machine.make_game("games/Vale", kFiles);
  player.machine.write("home/.local/share/bottles/bottles/Games/bottle.yml",
                       testing::bottle_yml("Games", {{"Vale", game + "/data/Vale.exe"}}));
  const auto found = discover_game(record(), std::nullopt, player.sources());
  EXPECT_EQ(found, (GameCandidate{game, "Bottles"}));
  // The candidate carries just a folder and a label, so the launch way has to find the program
  // again from the bottles. There is no address to open, only a command and the text for its
  // failure.
  EXPECT_EQ(store_launch_way({game, "Bottles"}, record(), player.sources()),
            (LaunchWay{std::nullopt, {{"bottles-cli", {"run", "-b", "Games", "-p", "Vale"}}}, kBottlesLaunchFailed}));
}

TEST(Bottles, ABottleRunsWithItsOwnRunnerWhenBottlesHasIt) {
  PlayerHome home(test_name());
  // Writes a bottle's record and returns the bottle's full path. substr(5) takes off "home/",
  // because machine.write wants it and home.path adds it by itself; `data` must therefore begin
  // with it.
  const auto bottle = [&home](const std::string& data, const std::string& name, const std::string& yml) {
    home.machine.write(data + "/bottles/" + name + "/bottle.yml", yml);
    return home.path(data.substr(5) + "/bottles/" + name);
  };
  const std::string native = "home/.local/share/bottles";
  const std::string flatpak = "home/.var/app/com.usebottles.bottles/data/bottles";
  home.machine.write(native + "/runners/soda-7.0-9/bin/wine", "#!/bin/sh\n");
  home.machine.write(flatpak + "/runners/caffe-9.7/bin/wine", "#!/bin/sh\n");
  // Makes a folder where the executable should be, so a check for mere existence would wrongly
  // accept this runner.
  home.machine.make_folder(native + "/runners/folder/bin/wine");
  const std::string soda = bottle(native, "Soda", "Name: Soda\nRunner: soda-7.0-9\n");
  const std::string caffe = bottle(flatpak, "Caffe", "Name: Caffe\nRunner: caffe-9.7\n");
  const std::string other = bottle(native, "Other", "Name: Other\nRunner: caffe-9.7\n");  // the Flatpak's only
  const std::string system = bottle(native, "System", "Name: System\nRunner: sys-wine-9.0\n");
  const std::string none = bottle(native, "None", "Name: None\n");
  // The climbing name would lead to a runner that does exist, soda-7.0-9. Getting no Wine for it
  // shows that the name was refused, not that a file was missing.
  const std::string climb = bottle(native, "Climb", "Name: Climb\nRunner: ../runners/soda-7.0-9\n");
  const std::string folder = bottle(native, "Folder", "Name: Folder\nRunner: folder\n");
  const std::string broken = bottle(native, "Broken", "Runner: [");
  // Names an installed runner as well, so only its place outside the bottles folder keeps it from
  // being used.
  home.machine.write("home/prefixes/Loose/bottle.yml", "Name: Loose\nRunner: soda-7.0-9\n");

  struct Case {
    const char* name;
    std::string prefix;
    std::expected<std::optional<std::string>, std::string> wine;
  };
  const std::optional<std::string> none_named;
  // An error is kept for a runner that is named but can't be used. A record that is unreadable or
  // names no usable runner, and a folder that is no bottle, give an empty optional instead.
  const Case cases[] = {
      {"a native bottle's runner", soda, home.path(".local/share/bottles/runners/soda-7.0-9/bin/wine")},
      {"a Flatpak bottle's runner", caffe,
       home.path(".var/app/com.usebottles.bottles/data/bottles/runners/caffe-9.7/bin/wine")},
      // Missing: said, rather than another Wine upgrading the bottle.
      {"a runner only the other Bottles has", other, std::unexpected(bottles_wine_missing("caffe-9.7"))},
      {"a runner whose wine is a folder", folder, std::unexpected(bottles_wine_missing("folder"))},
      {"the system's Wine", system, none_named},
      {"no runner", none, none_named},
      {"a runner that climbs out", climb, none_named},
      {"a broken record", broken, none_named},
      {"a folder outside Bottles' bottles", home.path("prefixes/Loose"), none_named},
      {"a folder not there", home.path(".local/share/bottles/bottles/Gone"), none_named},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bottle_wine(home.linux_home(), c.prefix), c.wine);
  }
}

// data.yml's custom bottles folder and a bottle's placeholder.yml, both
// written by Bottles (fixtures/bottles), and their broken forms.
TEST(Bottles, TheCustomBottlesFolderAndAPlaceholderNameTheirFolders) {
  struct Case {
    const char* name;
    std::string yml;
    std::optional<std::string> path;
  };
  // Only an absolute path given as text counts. The key may be missing in a perfectly good file,
  // and nullopt then means the usual folder.
  const Case data_cases[] = {
      {"as Bottles writes it",
       "custom_bottles_path: /mnt/games/Bottles\nfunding_dialog_dismissed: false\npersonal_repositories: {}\n",
       "/mnt/games/Bottles"},
      {"the sample Bottles starts with", "funding_dialog_dismissed: false\npersonal_repositories: {}\n", std::nullopt},
      {"a relative path", "custom_bottles_path: Bottles\n", std::nullopt},
      {"a list", "custom_bottles_path: [/a]\n", std::nullopt},
      {"empty", "", std::nullopt},
      {"broken", "custom_bottles_path: {a: [\n", std::nullopt},
  };
  for (const Case& c : data_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_bottles_data_path(c.yml), c.path);
  }
  // The whole file is this one key, so a text that is no map, or a map without Path, names no
  // bottle.
  const Case placeholder_cases[] = {
      {"as Bottles writes it", "Path: /mnt/games/Games\n", "/mnt/games/Games"},
      {"quoted", "Path: '/mnt/games/Мои игры'\n", "/mnt/games/Мои игры"},
      {"without Path", "Name: Games\n", std::nullopt},
      {"a relative path", "Path: Games\n", std::nullopt},
      {"null", "Path: null\n", std::nullopt},
      {"a scalar", "/mnt/games/Games\n", std::nullopt},
      {"broken", "Path: [\n", std::nullopt},
  };
  for (const Case& c : placeholder_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_bottle_placeholder(c.yml), c.path);
  }
}

// Reads a fixture and puts the test's paths in place of its markers. @BOTTLE@ does not occur
// within @BOTTLES@, so the order of the two replacements doesn't matter. Each search starts from
// the beginning, so a value that contained its own marker would never end the loop.
std::string bottles_fixture(const std::string& name, const std::string& bottle, const std::string& bottles = "") {
  std::ifstream in(std::filesystem::path(INSTALLER_DISCOVERY_FIXTURES_DIR) / "bottles" / name, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being read as a function
  // declaration.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // An unreadable fixture gives an empty text, which would otherwise pass for an empty record.
  EXPECT_FALSE(text.empty()) << name;
  for (const auto& [marker, value] : {std::pair{std::string("@BOTTLE@"), bottle}, {"@BOTTLES@", bottles}}) {
    for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker))
      text.replace(at, marker.size(), value);
  }
  return text;
}

// A player who moved Bottles' bottles folder (data.yml) and made a bottle on
// another disk (its placeholder in that folder), with a program Bottles'
// installer registered in Windows form and a Proton runner: the game is
// found in the bottle's drive_c and the bottle keeps its runner's Wine.
TEST(Bottles, AMovedBottlesFolderAndABottleMadeElsewhereAreRead) {
  PlayerHome home(test_name());
  const std::string data = ".local/share/bottles";
  const std::string moved = home.path("Bottles");
  const std::string bottle = home.path("Disk/Games");
  // Three steps lead to the bottle: data.yml points to the moved folder, the placeholder in its
  // Games folder points to Disk/Games, and bottle.yml is read there.
  home.machine.write("home/" + data + "/data.yml", bottles_fixture("data.yml", "", moved));
  home.machine.write("home/Bottles/Games/placeholder.yml", bottles_fixture("placeholder.yml", bottle));
  home.machine.write("home/Disk/Games/bottle.yml", bottles_fixture("custom-path-bottle.yml", bottle));
  home.machine.write("home/Disk/Games/system.reg", "WINE REGISTRY Version 2\n");
  const std::string game = home.machine.make_game("home/Disk/Games/drive_c/GOG Games/Lighthouse", kFiles);
  home.machine.write("home/Disk/Games/drive_c/GOG Games/Lighthouse/bin/Game.exe", "MZ");
  // The bottles folder Bottles no longer reads.
  home.machine.write("home/" + data + "/bottles/Old/bottle.yml",
                     testing::bottle_yml("Old", {{"Old", home.path("Old/Game.exe")}}));
  // A Proton runner (toolmanifest.vdf as Proton ships it), wine64 beside wine.
  const std::string runner = data + "/runners/GE-Proton9-20";
  // The presence of this manifest makes the runner count as Proton, whose Wine is then looked for
  // under files/bin.
  home.machine.write("home/" + runner + "/toolmanifest.vdf",
                     "\"manifest\"\n{\n  \"version\" \"2\"\n  \"commandline\" \"/proton %verb%\"\n"
                     "  \"require_tool_appid\" \"1628350\"\n  \"use_sessions\" \"1\"\n"
                     "  \"compatmanager_layer_name\" \"proton\"\n}\n");
  home.machine.write("home/" + runner + "/files/bin/wine", "#!/bin/sh\n");
  home.machine.write("home/" + runner + "/files/bin/wine64", "#!/bin/sh\n");

  // The program's Windows path has become a Linux folder under the bottle's drive_c. "Old" is
  // absent, since the moved folder replaces the usual one instead of adding to it.
  EXPECT_EQ(bottles_games(home.linux_home()),
            (std::vector<BottlesGame>{{"Games", "Lighthouse", game + "/bin", bottle, false}}));
  std::vector<GameCandidate> found;
  bottles_store().add_candidates(record(), home.sources(), found);
  EXPECT_EQ(found, (std::vector<GameCandidate>{{game, "Bottles"}}));
  using Found = std::expected<std::optional<std::string>, std::string>;
  // files/bin holds both names here, and wine64 is preferred.
  EXPECT_EQ(bottle_wine(home.linux_home(), bottle), Found(home.path(runner + "/files/bin/wine64")));
  // A runner of Wine's own layout runs its bin/wine.
  std::filesystem::remove(home.path(runner + "/toolmanifest.vdf"));
  home.machine.write("home/" + runner + "/bin/wine", "#!/bin/sh\n");
  // The files/bin folder is still there, but without the manifest it is ignored in favour of
  // bin/wine.
  EXPECT_EQ(bottle_wine(home.linux_home(), bottle), Found(home.path(runner + "/bin/wine")));
  // A Proton of Steam's serves as a runner by its name.
  std::filesystem::remove_all(home.path(runner));
  home.machine.write("home/.steam/steam/compatibilitytools.d/GE-Proton9-20/proton", "#!/usr/bin/env python3\n");
  home.machine.write("home/.steam/steam/compatibilitytools.d/GE-Proton9-20/toolmanifest.vdf",
                     "\"manifest\"\n{\n  \"commandline\" \"/proton %verb%\"\n}\n");
  home.machine.write("home/.steam/steam/compatibilitytools.d/GE-Proton9-20/files/bin/wine", "#!/bin/sh\n");
  // This build has only wine and no wine64, so wine is taken. Steam's tools come into play because
  // the runner's folder under Bottles is gone.
  EXPECT_EQ(bottle_wine(home.linux_home(), bottle),
            Found(home.path(".steam/steam/compatibilitytools.d/GE-Proton9-20/files/bin/wine")));
  EXPECT_EQ(bottles_wine_missing("soda-7.0-9"),
            "Не найден Wine «soda-7.0-9», с которым Bottles запускает игру. Установите его в Bottles: другой Wine "
            "обновил бы префикс игры");

  // A custom folder that is gone, or behind the document portal: Bottles
  // falls back to its own bottles folder.
  for (const std::string& gone : {home.path("Unplugged"), std::string("/run/user/1000/doc/4b1f/Bottles")}) {
    SCOPED_TRACE(gone);
    home.machine.write("home/" + data + "/data.yml", "custom_bottles_path: " + gone + "\n");
    const auto games = bottles_games(home.linux_home());
    // The bottle in the usual folder, hidden until now by the moved one, is the only one listed;
    // the assertion guards the index below.
    ASSERT_EQ(games.size(), 1U);
    EXPECT_EQ(games[0].bottle, "Old");
  }
  // A placeholder naming no bottle gives nothing.
  home.machine.write("home/" + data + "/data.yml", bottles_fixture("data.yml", "", moved));
  // data.yml is back at the moved folder, so "Old" is hidden again and the only entry left points
  // to a folder that has no bottle.yml.
  home.machine.write("home/Bottles/Games/placeholder.yml", "Path: " + home.path("Disk/Nowhere") + "\n");
  EXPECT_EQ(bottles_games(home.linux_home()), std::vector<BottlesGame>{});
}

TEST(Bottles, AProgramsWindowsFolderLiesInTheBottlesDrives) {
  PlayerHome home(test_name());
  const std::string prefix = home.path("Games");
  home.machine.make_folder("home/Games/dosdevices");
  home.machine.make_folder("home/Games/drive_c");
  home.machine.make_folder("home/Disk");
  // Wine maps drive letters through links like this one. No c: link is made, which shows that C:
  // is resolved to drive_c without one.
  std::filesystem::create_directory_symlink(home.path("Disk"), home.path("Games/dosdevices/d:"));
  // The link is resolved in the result for D:, so the expectation needs the final path too. The
  // folder has to exist by now, because value() throws when there is none.
  const std::string disk = platform::final_path(home.path("Disk")).value();
  struct Case {
    const char* name;
    std::string folder;
    std::optional<std::string> found;
  };
  // A C: path stays under the prefix as spelt, with backslashes turned and no trailing slash for
  // the bare root. A letter with no link gives nothing, rather than a guess under drive_c.
  const Case cases[] = {
      {"a Linux folder", "/home/p/Games/G", "/home/p/Games/G"},
      {"C: as Bottles resolves it", "C:\\GOG Games\\G", prefix + "/drive_c/GOG Games/G"},
      {"c:, either slash", "c:/G", prefix + "/drive_c/G"},
      {"the drive's root", "C:\\", prefix + "/drive_c"},
      {"a mapped drive", "D:\\G", disk + "/G"},
      {"a drive the bottle lacks", "E:\\G", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bottle_folder_in_prefix(c.folder, prefix), c.found);
  }
}

// A shortcut's target, from links laid out as Wine and Windows write them,
// and from every way a link can be cut or bent.
TEST(ShellLink, ALinksTargetIsItsLocalBasePath) {
  using namespace testing;
  const std::string wine = wine_link("C:\\GOG Games\\Lighthouse\\bin\\Game.exe");
  const std::uint32_t flags = kLinkIsUnicode | kLinkHasIdList | kLinkHasLinkInfo;
  // Assembles a link around a given link info block, in file order: header, ID list, info, tail.
  // The parser reaches the info only by stepping over the ID list by its stated size.
  const auto with_info = [&](const std::string& info, std::uint32_t header_flags = 0) {
    return link_header(header_flags == 0 ? flags : header_flags) + link_id_list() + info + link_tail();
  };
  // Works on a copy, so `wine` stays intact for the next case, and overwrites exactly four bytes,
  // which keeps all later offsets valid.
  const auto patched = [](std::string bytes, std::size_t at, std::uint32_t value) {
    std::string word;
    put_u32(word, value);
    bytes.replace(at, 4, word);
    return bytes;
  };
  // Where the link info starts: after the header of 0x4C = 76 bytes and the ID list. The patches
  // below give their offsets from here.
  const std::size_t info_at = 0x4C + link_id_list().size();
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::string> target;
  };
  // Sizes and offsets read from the file are held against the space really there. The two cases
  // ending inside the path both stop 0x1C + 17 + 5 = 50 bytes into the info: one by cutting the
  // file, the other by stating that size while the bytes remain. A field without UTF-16 is read as
  // UTF-8 if it is valid, else as Windows-1251, where 0x98 has no letter. A lone surrogate gives
  // nothing, though the ANSI path beside it is good.
  const Case cases[] = {
      {"as Wine writes it", wine, "C:\\GOG Games\\Lighthouse\\bin\\Game.exe"},
      {"Wine's ANSI code page of a Russian player", wine_link("C:\\\xC8\xE3\xF0\xFB\\\xA8\xEB\xEA\xE0.exe"),
       "C:\\Игры\\Ёлка.exe"},
      {"UTF-8 in the ANSI field", wine_link("C:\\Игры\\Game.exe"), "C:\\Игры\\Game.exe"},
      {"without an ID list",
       link_header(kLinkIsUnicode | kLinkHasLinkInfo) + wine_link_info("D:\\Game.exe") + link_tail(), "D:\\Game.exe"},
      {"as Windows writes it, the UTF-16 path taken",
       with_info(windows_link_info("C:\\???\\Game.exe", u"C:\\Игры\\", u"Game.exe")), "C:\\Игры\\Game.exe"},
      {"empty", "", std::nullopt},
      {"the header cut short", wine.substr(0, 0x4B), std::nullopt},
      {"another header size", patched(wine, 0, 0x4D), std::nullopt},
      {"another class", std::string(wine).replace(4, 1, "\x02"), std::nullopt},
      {"no link info", patched(wine, 0x14, kLinkIsUnicode | kLinkHasIdList), std::nullopt},
      {"link info forced off", patched(wine, 0x14, flags | 0x100), std::nullopt},
      {"an ID list past the end", std::string(wine).replace(0x4C, 2, "\xFF\xFF"), std::nullopt},
      {"link info past the end", patched(wine, info_at, 0x10000), std::nullopt},
      {"link info smaller than its header", patched(wine, info_at, 0x1B), std::nullopt},
      {"a header larger than the link info", patched(wine, info_at + 4, 0x1000), std::nullopt},
      {"a network target only", patched(wine, info_at + 8, 2), std::nullopt},
      {"the path past the link info", patched(wine, info_at + 0x10, 0x1000), std::nullopt},
      {"the suffix past the link info", patched(wine, info_at + 0x18, 0x1000), std::nullopt},
      {"an empty path", wine_link(""), std::nullopt},
      {"a byte no code page letter", wine_link("C:\\\x98.exe"), std::nullopt},
      {"cut inside the path", wine.substr(0, info_at + 0x1C + 17 + 5), std::nullopt},
      {"link info ending inside the path", patched(wine, info_at, 0x1C + 17 + 5), std::nullopt},
      {"a lone surrogate", with_info(windows_link_info("C:\\G.exe", u"C:\\\xD800", u"G.exe")), std::nullopt},
      {"a UTF-16 path past the link info",
       patched(with_info(windows_link_info("C:\\G.exe", u"C:\\", u"G.exe")), info_at + 0x1C, 0x1000), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shell_link_target(c.bytes), c.target);
  }
}

// A game installed by running its setup in a bottle is listed by Bottles
// from the bottle's Start Menu and Desktop shortcuts.
TEST(Bottles, TheBottlesShortcutsNameItsGames) {
  PlayerHome home(test_name());
  const std::string bottle = ".local/share/bottles/bottles/Setup";
  // The record lists no programs, so whatever is found comes from the shortcuts.
  home.machine.write("home/" + bottle + "/bottle.yml", testing::bottle_yml("Setup", {}));
  const std::string game = home.machine.make_game("home/" + bottle + "/drive_c/GOG Games/Lighthouse", kFiles);
  home.machine.write("home/" + bottle + "/drive_c/GOG Games/Lighthouse/bin/Lighthouse.exe", "MZ");
  home.machine.write("home/" + bottle + "/drive_c/GOG Games/Lighthouse/unins000.exe", "MZ");
  home.machine.write("home/" + bottle + "/drive_c/Other/Other.exe", "MZ");
  // Writes a link below the bottle's drive_c; the target is in Windows form, as a shortcut inside
  // the bottle holds it.
  const auto link = [&](const std::string& where, const std::string& target) {
    home.machine.write("home/" + bottle + "/drive_c/" + where, testing::wine_link(target));
  };
  link("users/steamuser/Desktop/Lighthouse.lnk", "C:\\GOG Games\\Lighthouse\\bin\\Lighthouse.exe");
  // Its target exists, so it is left out for being an uninstaller and not for being missing.
  link("ProgramData/Microsoft/Windows/Start Menu/Programs/Lighthouse/Uninstall.lnk",
       "C:\\GOG Games\\Lighthouse\\unins000.exe");
  // A second link to a program already listed must not list it twice.
  link("ProgramData/Microsoft/Windows/Start Menu/Programs/Lighthouse/Again.lnk",
       "C:\\GOG Games\\Lighthouse\\bin\\Lighthouse.exe");
  // The target was never made, and a shortcut left behind by a removed game is no game.
  link("users/steamuser/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Gone.lnk", "C:\\Gone\\Gone.exe");
  link("users/steamuser/Desktop/Deep/Other.lnk", "C:\\Other\\Other.exe");             // the Desktop's own links only
  link("users/steamuser/Start Menu/Programs/A/B/Other.LNK", "C:\\Other\\Other.exe");  // .lnk in its case
  home.machine.write("home/" + bottle + "/drive_c/users/steamuser/Desktop/Broken.lnk", "L\0\0\0");

  // Seven shortcuts leave one game. Other.exe does exist, so its absence shows that neither of its
  // two links was followed.
  EXPECT_EQ(bottles_games(home.linux_home()),
            (std::vector<BottlesGame>{{"Setup", "Lighthouse", game + "/bin", home.path(bottle), false}}));
  std::vector<GameCandidate> found;
  bottles_store().add_candidates(record(), home.sources(), found);
  // The shortcut leads to bin/, and the candidate is the folder above it that holds the validation
  // files.
  EXPECT_EQ(found, (std::vector<GameCandidate>{{game, "Bottles"}}));
  // A program known only by its shortcut is started by name in the same way as one from the
  // record.
  EXPECT_EQ(
      store_launch_way({game, "Bottles"}, record(), home.sources()),
      (LaunchWay{std::nullopt, {{"bottles-cli", {"run", "-b", "Setup", "-p", "Lighthouse"}}}, kBottlesLaunchFailed}));

  // A program of the bottle with the same file name comes first.
  home.machine.write("home/" + bottle + "/bottle.yml",
                     testing::bottle_yml("Setup", {{"Маяк", game + "/bin/Lighthouse.exe"}}));
  // The shortcuts are still there, but the program they lead to is already in the record, so one
  // entry remains and it has the record's name.
  const auto games = bottles_games(home.linux_home());
  ASSERT_EQ(games.size(), 1U);
  EXPECT_EQ(games[0].program, "Маяк");
}

// A record that can be read as a map gives a BottleRecord, perhaps with no programs; anything else
// gives nullopt. A bad program entry is dropped by itself.
TEST(Bottles, EachProgramGivesItsFolderAndBrokenRecordsGiveNothing) {
  struct Case {
    const char* name;
    std::string yml;
    std::optional<BottleRecord> record;
  };
  // A program's folder is the given "folder" if absolute, else the path without its file name:
  // with folder "g" and path /g/bin/g.exe it is /g/bin. Windows paths are kept in Windows form,
  // and d:/g.exe leaves "d:/" with its slash, since a bare "d:" would not be the root. C:g.exe has
  // no slash after the drive and is refused. The entries a to j each lack a usable name or path,
  // as does a path of just "/".
  const Case cases[] = {
      {"a folder given beside the path wins",
       "Name: B\nExternal_Programs:\n  a:\n    name: G\n    path: /g/bin/g.exe\n    folder: /g\n",
       BottleRecord{"B", {{"G", "/g"}}}},
      {"a relative folder falls back to the path's",
       "Name: B\nExternal_Programs:\n  a:\n    name: G\n    path: /g/bin/g.exe\n    folder: g\n",
       BottleRecord{"B", {{"G", "/g/bin"}}}},
      {"quoted Cyrillic texts",
       "Name: \"Игры\"\nExternal_Programs:\n  a: {name: 'Маяк', path: '/home/игрок/Маяк 2/game.exe'}\n",
       BottleRecord{"Игры", {{"Маяк", "/home/игрок/Маяк 2"}}}},
      {"no programs at all", "Name: B\nArch: win64\n", BottleRecord{"B", {}, "", "win64"}},
      // Bottles' installers register C:\ and the program's path in Windows form.
      {"a program in Windows form", "External_Programs:\n  a:\n    name: G\n    path: C:\\Games\\G\\bin\\g.exe\n",
       BottleRecord{"", {{"G", "C:\\Games\\G\\bin"}}}},
      {"at the drive's root, either slash", "External_Programs:\n  a: {name: G, path: 'd:/g.exe'}\n",
       BottleRecord{"", {{"G", "d:/"}}}},
      {"a Windows folder beside it", "External_Programs:\n  a: {name: G, path: 'C:\\G\\bin\\g.exe', folder: 'C:\\G'}\n",
       BottleRecord{"", {{"G", "C:\\G"}}}},
      {"a drive without a path", "External_Programs:\n  a: {name: G, path: 'C:g.exe'}\n", BottleRecord{"", {}}},
      {"no drive letter", "External_Programs:\n  a: {name: G, path: '1:\\g.exe'}\n", BottleRecord{"", {}}},
      {"its runner", "Name: B\nRunner: soda-7.0-9\n", BottleRecord{"B", {}, "soda-7.0-9"}},
      {"a runner that is a list", "Name: B\nRunner: [a]\n", BottleRecord{"B", {}}},
      {"no Name", "External_Programs:\n  a: {name: G, path: /g/g.exe}\n", BottleRecord{"", {{"G", "/g"}}}},
      {"programs as a list", "Name: B\nExternal_Programs:\n- {name: G, path: /g/g.exe}\n", BottleRecord{"B", {}}},
      {"Name a map", "Name: {a: 1}\n", BottleRecord{"", {}}},
      {"entries that are no program",
       "Name: B\nExternal_Programs:\n  a: text\n  b: [1, 2]\n  c: {path: /g/g.exe}\n  d: {name: G}\n"
       "  e: {name: G, path: g.exe}\n  f: {name: '', path: /g/g.exe}\n  g: {name: [G], path: /g/g.exe}\n"
       "  h: {name: G, path: {x: /g/g.exe}}\n  i: {name: G, path: /}\n  j: null\n",
       BottleRecord{"B", {}}},
      {"an empty file", "", std::nullopt},
      {"a lone scalar", "bottle", std::nullopt},
      {"a list", "- Name: B\n", std::nullopt},
      {"broken syntax", "Name: B\nExternal_Programs: {a: {name: G, path: /g/g.exe}\n", std::nullopt},
      {"a bad indentation", "Name: B\n  External_Programs:\n x: 1\n", std::nullopt},
      {"a tab for indentation", "Name: B\nExternal_Programs:\n\ta: {name: G}\n", std::nullopt},
      {"an unknown alias", "Name: *nowhere\n", std::nullopt},
      {"an empty document", "---\n...\n", std::nullopt},
      {"bytes that are no text", std::string("\xFF\xFE\0\0N\0a\0", 8), std::nullopt},
      {"nesting far too deep", std::string(100000, '['), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_bottle_record(c.yml), c.record);
  }
  // A path holding a NUL is no path.
  EXPECT_EQ(parse_bottle_record(std::string("External_Programs: {a: {name: G, path: \"/g\\0/g.exe\"}}\n")),
            (BottleRecord{"", {}}));

  // Discovery over a broken record drops only that bottle.
  PlayerHome home(test_name());
  // The two unreadable bottles stand before and after the good one, so the listing has to go on
  // past a failure and not stop at the first.
  home.machine.write("home/.local/share/bottles/bottles/A/bottle.yml", std::string(100000, '{'));
  home.machine.write("home/.local/share/bottles/bottles/B/bottle.yml",
                     testing::bottle_yml("B", {{"G", "/home/p/g/g.exe"}}));
  home.machine.write("home/.local/share/bottles/bottles/C/bottle.yml", "External_Programs: [");
  EXPECT_EQ(bottles_games(home.linux_home()),
            (std::vector<BottlesGame>{{"B", "G", "/home/p/g", home.path(".local/share/bottles/bottles/B"), false}}));
}

}  // namespace
}  // namespace installer
