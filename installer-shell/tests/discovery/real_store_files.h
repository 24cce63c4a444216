// Steam's own library lists and app manifests as players' and servers'
// machines hold them (a folder beside the repository, named by the test
// list in INSTALLER_REAL_STORE_FILES), with what each says, as Steam wrote it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace installer::testing {

// The folder of real store files; empty when the environment does not name it.
inline std::filesystem::path real_store_files() {
  // The environment is read anew on each call and nothing is cached, so a change of the variable
  // takes effect at the next call.
  const char* folder = std::getenv("INSTALLER_REAL_STORE_FILES");
  return folder != nullptr ? platform::to_path(folder) : std::filesystem::path();
}

// The folder of real store files, or a failure that names the setting a
// build outside the usual place needs, and an empty path.
inline std::filesystem::path real_store_files_or_fail() {
  const auto folder = real_store_files();
  // The empty path is ruled out first, so is_directory is asked about a named folder; a path that
  // does not exist makes it false and falls through to the failure below.
  if (!folder.empty() && std::filesystem::is_directory(folder)) return folder;
  // ADD_FAILURE marks the running test as failed but does not leave it, so control goes on to the
  // return below and callers must cope with an empty path. Missing data therefore shows as a
  // failed test and not as a silent pass.
  ADD_FAILURE() << "no folder of real store files at \"" << platform::path_text(folder)
                << "\": configure the build with -DINSTALLER_REAL_STORE_FILES=<that folder> "
                   "(docs/building.md, \"A checkout outside the usual place\")";
  return {};
}

// The bytes of one real file ("manifests/..." or "libraryfolders/...").
inline std::string read_real_store_file(const std::string& relative) {
  // The result is an empty string both when the folder is missing and when the file cannot be
  // read. Either way a failure is already recorded, which tells these cases from a file that is
  // really empty.
  const auto folder = real_store_files_or_fail();
  // Leaving here keeps one cause to one message; going on would add a second failure for a file
  // path built on an empty folder.
  if (folder.empty()) return {};
  auto bytes = platform::read_file(folder / platform::to_path(relative));
  if (!bytes) ADD_FAILURE() << "cannot read " << platform::path_text(folder / platform::to_path(relative));
  // The bytes are moved out of the result, as a store file can be large and the result is not used
  // again.
  return bytes ? std::move(*bytes) : std::string();
}

// The names of the files in one subfolder, sorted.
inline std::vector<std::string> real_store_file_names(const std::string& subfolder) {
  std::vector<std::string> names;
  // With an error code the iterator's constructor does not throw: a subfolder that cannot be
  // opened acts as an empty one, and the caller gets an empty list with no failure recorded here.
  // A test that needs files must check the list itself.
  std::error_code error;
  const auto folder = real_store_files_or_fail();
  if (folder.empty()) return names;
  for (const auto& entry : std::filesystem::directory_iterator(folder / subfolder, error)) {
    // Keeps the last part of each path, whatever kind of entry it is, so a nested folder would be
    // listed by its name like a file.
    names.push_back(platform::path_text(entry.path().filename()));
  }
  // Directory iteration has no fixed order. The sort is by bytes, which puts upper-case letters
  // before lower-case ones and "252630" before "2600"; the rows of both tables below stand in the
  // same order, so a listing can be compared with them row by row.
  std::sort(names.begin(), names.end());
  return names;
}

// A "libraryfolders.vdf": the spelling of its top key, every entry of that
// table in key order with its text (a library's "path" for a table), and
// the library paths of its numbered entries.
struct RealLibraryList {
  // The name inside the "libraryfolders" subfolder, without that prefix; the reader of a row adds
  // it.
  const char* file;
  // Spelled exactly as in the file. The rows hold both "libraryfolders" and "LibraryFolders", so
  // code that looks the table up has to cope with either.
  const char* list_key;
  // Holds plain settings beside libraries, flattened to text pairs: {"ContentStatsID", "0"} is a
  // setting, {"1", "D:\\SteamLibrary"} a library. A new row must list both kinds.
  std::vector<std::pair<std::string, std::string>> entries;
  // What a library search should get out of the entries, in the same order. It is empty for the
  // rows whose tables hold just ContentStatsID and TimeNextStatsReport.
  std::vector<std::string> libraries;
};

// An "appmanifest_<id>.acf": its AppState appid, installdir and buildid;
// nullptr for a key it lacks. A file that is no document has no app id.
struct RealManifest {
  // The part up to the last "__" tells apart files of the same name from different sources; what
  // follows is the manifest's own name, which must keep the form appmanifest_<id>.acf because a
  // test cuts the id out of it.
  const char* file;
  // Null marks a damaged file. Test this before building a std::string from the row, since a
  // string made from a null pointer is undefined behaviour. The same id may occur in more than one
  // row, as 70 does.
  const char* app_id;
  // Present wherever app_id is. It is also used as the name of a folder a test creates, so it must
  // be a name the test platform accepts; one row holds Chinese characters, which the path
  // conversion has to carry through.
  const char* install_dir;
  // Can be null although the other two fields are set, as in the rows for 421, 8675309 and
  // 8675310, so it needs its own check.
  const char* build_id;
};

// clang-format off
inline const std::vector<RealLibraryList> kRealLibraryLists = {
    {"Andrey-Pepper__steam__config__libraryfolders.vdf",
     "libraryfolders",
     {{"0", "C:\\Program Files (x86)\\Steam"}},
     {"C:\\Program Files (x86)\\Steam"}},
    {"AnxysUaen__ReloadSteamIcon__libraryfolders.vdf",
     "libraryfolders",
     {{"0", "C:\\Program Files (x86)\\Steam"}, {"1", "E:\\SteamLibrary"}},
     {"C:\\Program Files (x86)\\Steam", "E:\\SteamLibrary"}},
    {"KyuGG__steam-fake-launch__libraryfolders.vdf",
     "libraryfolders",
     {{"0", "C:\\Games\\Steam"}, {"1", "D:\\SteamLibrary"}, {"2", "F:\\SteamLibrary"}},
     {"C:\\Games\\Steam", "D:\\SteamLibrary", "F:\\SteamLibrary"}},
    {"alex-noble-1337__Barotrauma-ModManager__libraryfolders.vdf",
     "libraryfolders",
     {{"0", "C:\\Users\\Mason\\Desktop\\Trusted Seas Server Tools"}},
     {"C:\\Users\\Mason\\Desktop\\Trusted Seas Server Tools"}},
    {"buttercubz__HandHeldLauncher__libraryfolders.vdf",
     "libraryfolders",
     {{"0", "C:\\Program Files (x86)\\Steam"}},
     {"C:\\Program Files (x86)\\Steam"}},
    {"ejaz-karim__disable-steam-cloud-and-auto-update__libraryfolders.vdf",
     "libraryfolders",
     {{"0", "C:\\Program Files (x86)\\Steam"}, {"1", "D:\\SteamLibrary"}},
     {"C:\\Program Files (x86)\\Steam", "D:\\SteamLibrary"}},
    {"l3laze__Steam-Dummy__Linux_steam__libraryfolders.vdf",
     "LibraryFolders",
     {{"ContentStatsID", "0"}, {"TimeNextStatsReport", "0"}},
     {}},
    {"manav907__FixSteamICON__libraryfolders.vdf",
     "libraryfolders",
     {{"0", "C:\\Program Files (x86)\\Steam"}, {"1", "E:\\Games\\SteamNVME"}},
     {"C:\\Program Files (x86)\\Steam", "E:\\Games\\SteamNVME"}},
    {"mattdbarnett__tap-finder-webapp__libraryfolders.vdf",
     "LibraryFolders",
     {{"ContentStatsID", "-3430803578756592581"}, {"TimeNextStatsReport", "1573583203"}},
     {}},
    {"perXautomatik__win-dotfiles__libraryfolders.vdf",
     "libraryfolders",
     {{"0", "C:\\Steam"}, {"1", "H:\\SteamLibrary"}, {"2", "Z:\\SteamLibrary"}, {"3", "D:\\SteamLibrary"}, {"4", "K:\\SteamLibrary"}},
     {"C:\\Steam", "H:\\SteamLibrary", "Z:\\SteamLibrary", "D:\\SteamLibrary", "K:\\SteamLibrary"}},
    {"russjudge__ArtemisManager__libraryfolders.vdf",
     "libraryfolders",
     {{"0", "C:\\Program Files (x86)\\Steam"}, {"1", "D:\\SteamLibrary"}, {"2", "E:\\SteamLibrary"}, {"3", "F:\\SteamLibrary"}},
     {"C:\\Program Files (x86)\\Steam", "D:\\SteamLibrary", "E:\\SteamLibrary", "F:\\SteamLibrary"}},
};

// Where a row has an app id, it equals the digits in its file name: appmanifest_70.acf goes with
// "70". Keep that when adding a row, because the search finds a manifest by the id in its name and
// would miss one that differs.
inline const std::vector<RealManifest> kRealManifests = {
    // 607 zero bytes: a damaged manifest, no document.
    {"FriendsOfGalaxy__galaxy-integration-steam__appmanifest_386360.acf", nullptr, nullptr, nullptr},
    {"PhilipK__BoilR__appmanifest_763890.acf", "763890", "Wildermyth", "8621142"},
    {"SardinBoy__SardinBoy__appmanifest_1263850.acf", "1263850", "Football Manager 2021", "6682909"},
    {"SardinBoy__SardinBoy__appmanifest_70.acf", "70", "Half-Life", "5433873"},
    {"WilliamVenner__steamlocate-rs__appmanifest_230410.acf", "230410", "Warframe", "6988007"},
    {"WilliamVenner__steamlocate-rs__appmanifest_4000.acf", "4000", "GarrysMod", "12123796"},
    {"erri120__GameFinder__appmanifest_8930.acf", "8930", "Sid Meier's Civilization V", "4390913"},
    {"faruxayar__hlds__appmanifest_10.acf", "10", "Half-Life", "1944948"},
    {"l3laze__Steam-Dummy__External_Steam_Library_Folder__appmanifest_421.acf", "421", "something2", nullptr},
    {"l3laze__Steam-Dummy__External_Steam_Library_Folder__appmanifest_8675310.acf", "8675310", "somethingelse", nullptr},
    {"l3laze__Steam-Dummy__Linux_steam__appmanifest_8675309.acf", "8675309", "somethingelse", nullptr},
    {"mattdbarnett__tap-finder-webapp__appmanifest_228980.acf", "228980", "Steamworks Shared", "3884457"},
    {"oldstyle-community__cstrike_steamcmd__2174d36d__appmanifest_70.acf", "70", "Half-Life", "5433873"},
    {"oldstyle-community__cstrike_steamcmd__d42130c7__appmanifest_90.acf", "90", "Half-Life", "5433925"},
    {"perXautomatik__win-dotfiles__appmanifest_1038740.acf", "1038740", "FluffyStore", "7768573"},
    {"perXautomatik__win-dotfiles__appmanifest_1083880.acf", "1083880", "Princess & Conquest", "10079338"},
    {"perXautomatik__win-dotfiles__appmanifest_1097430.acf", "1097430", "book of yog 依盖之书", "10064429"},
    {"perXautomatik__win-dotfiles__appmanifest_1296770.acf", "1296770", "Her New Memory", "9243370"},
    {"perXautomatik__win-dotfiles__appmanifest_1434650.acf", "1434650", "Monster Girl Incursion", "9207927"},
    {"perXautomatik__win-dotfiles__appmanifest_1508680.acf", "1508680", "Love n War Warlord by Chance", "7469065"},
    {"perXautomatik__win-dotfiles__appmanifest_252630.acf", "252630", "Eldritch", "9832348"},
    {"perXautomatik__win-dotfiles__appmanifest_2600.acf", "2600", "Vampire The Masquerade - Bloodlines", "242386"},
    {"perXautomatik__win-dotfiles__appmanifest_260730.acf", "260730", "Desperados Wanted Dead or Alive", "2959430"},
    {"perXautomatik__win-dotfiles__appmanifest_275670.acf", "275670", "Space Run", "346223"},
    {"perXautomatik__win-dotfiles__appmanifest_38400.acf", "38400", "Fallout", "300289"},
    {"perXautomatik__win-dotfiles__appmanifest_434050.acf", "434050", "Duke Nukem 3D Twentieth Anniversary World Tour", "1435846"},
    {"perXautomatik__win-dotfiles__appmanifest_457140.acf", "457140", "OxygenNotIncluded", "9957198"},
    {"perXautomatik__win-dotfiles__appmanifest_47810.acf", "47810", "Dragon Age Ultimate Edition", "3830"},
    {"perXautomatik__win-dotfiles__appmanifest_698780.acf", "698780", "Doki Doki Literature Club", "2691100"},
    {"perXautomatik__win-dotfiles__appmanifest_834060.acf", "834060", "GoblinWalker", "3411510"},
    {"perXautomatik__win-dotfiles__appmanifest_865570.acf", "865570", "pact with a witch", "7938819"},
    {"perXautomatik__win-dotfiles__appmanifest_951830.acf", "951830", "The Last Sovereign", "10017393"},
    {"rbits0__Python-Game-Launcher__appmanifest_1127500.acf", "1127500", "Mini Motorways", "9995235"},
    {"rbits0__Python-Game-Launcher__appmanifest_1240440.acf", "1240440", "Halo Infinite", "10063237"},
    {"rbits0__Python-Game-Launcher__appmanifest_1245620.acf", "1245620", "ELDEN RING", "10136104"},
    {"rbits0__Python-Game-Launcher__appmanifest_1568590.acf", "1568590", "Goose Goose Duck", "10203458"},
    {"rbits0__Python-Game-Launcher__appmanifest_1850960.acf", "1850960", "The Jackbox Party Pack 9", "10127517"},
    {"rbits0__Python-Game-Launcher__appmanifest_1887720.acf", "1887720", "Proton 7.0", "9895570"},
    {"rbits0__Python-Game-Launcher__appmanifest_379720.acf", "379720", "DOOM", "2642713"},
    {"rbits0__Python-Game-Launcher__appmanifest_391540.acf", "391540", "Undertale", "4279148"},
    {"rbits0__Python-Game-Launcher__appmanifest_716490.acf", "716490", "EXAPUNKS", "9717324"},
};
// clang-format on

}  // namespace installer::testing
