/*
 * Plants game folders, registry values and store files on a scratch machine, hands its sources()
 * to the search and compares what comes back. collect_store_candidates is expected to list the
 * folders the stores name, in search order, even when the game's files are missing; discover_game
 * is expected to return the first candidate that holds all validation files, or to label a folder
 * the user gives. The readers beneath them, for library lists, registry texts, manifests and JSON,
 * are also called directly. Records must be planted before the call that should see them.
 */
#include "discovery/store_discovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>

#include "discovery_machine.h"
#include "kernel/key_values.h"
#include "platform/temp_files.h"
#include "real_store_files.h"
#include "text/path_rules.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace installer {
namespace {

using platform::RegistryRoot;
using platform::RegistryView;
using testing::DiscoveryMachine;
using testing::MemoryRegistry;
using testing::ValueType;

// In these cases the user root goes with the default view and the machine root with the 32-bit and
// 64-bit views, which MemoryRegistry keeps apart.
constexpr auto kUser = RegistryRoot::current_user;
constexpr auto kMachine = RegistryRoot::local_machine;
constexpr auto kDefault = RegistryView::default_view;
constexpr auto k32 = RegistryView::wow64_32;
constexpr auto k64 = RegistryView::wow64_64;

const std::u16string kSteamKey = u"Software\\Valve\\Steam";
// The app id is part of the key and equals the default of record(); change one and the uninstall
// records no longer match the game.
const std::u16string kUninstallKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Steam App 4000";
const std::u16string kGogKey = u"Software\\GOG.com\\Games";
// One file at the top and one in a subfolder, so a folder made with just Game.exe exists but does
// not pass validation.
const std::vector<std::string> kFiles = {"Game.exe", "data/core.pak"};

// current_test_info() is null outside a running test, so this may be called from test bodies and
// fixture constructors but not from a global initializer.
std::string test_name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// The default record matches the planted Steam data. An empty app id, record(""), takes the Steam
// sources out and leaves Epic and GOG to be tested alone.
GameRecord record(std::string app_id = "4000", std::vector<std::string> files = kFiles) {
  return {std::move(files), std::move(app_id), ""};
}

// Expected folders are built with the host's own path rules, because the tests compare them as
// text and separators differ between systems.
std::string join(std::string_view a, std::string_view b) { return native_path_rules().join(a, b); }

std::string steam_game(std::string_view library, std::string_view dir) {
  return join(join(library, "steamapps/common"), dir);
}

// Keeps order and duplicates, so a comparison also checks the search order and that no folder is
// listed twice.
std::vector<std::string> folders_of(const std::vector<GameCandidate>& candidates) {
  std::vector<std::string> folders;
  for (const auto& c : candidates) folders.push_back(c.folder);
  return folders;
}

// The manifest's own name at the end of a real file's name.
std::string manifest_name(const std::string& file) { return file.substr(file.rfind("__") + 2); }

TEST(StoreDiscovery, RealLibraryListsNameTheLibrariesSteamWrote) {
  for (const auto& row : testing::kRealLibraryLists) {
    SCOPED_TRACE(row.file);
    const auto list = parse_key_values(testing::read_real_store_file(std::string("libraryfolders/") + row.file));
    // Fatal on purpose: list is dereferenced next. A file that cannot be read has already recorded
    // its own failure by then.
    ASSERT_TRUE(list);
    // The rows hold drive-letter paths, so Windows rules are named explicitly and the case gives
    // the same answer on other hosts.
    EXPECT_EQ(steam_library_list(*list, kWindowsPathRules), row.libraries);
  }
}

TEST(StoreDiscovery, RealManifestsLeadToTheirInstallFolders) {
  for (std::size_t k = 0; k < testing::kRealManifests.size(); ++k) {
    const auto& row = testing::kRealManifests[k];
    SCOPED_TRACE(row.file);
    // The row's index makes the name differ from row to row, so manifests of earlier rows do not
    // share a machine name with this one.
    DiscoveryMachine machine(test_name() + std::to_string(k));
    // The file goes in under its own name without the source prefix, since the search looks for
    // appmanifest_<id>.acf.
    machine.write("steam/steamapps/" + manifest_name(row.file),
                  testing::read_real_store_file(std::string("manifests/") + row.file));
    machine.set_registry_text(kUser, kDefault, kSteamKey, u"SteamPath", machine.path("steam"));
    if (row.app_id == nullptr) {
      const std::string name = manifest_name(row.file);  // "appmanifest_<id>.acf"
      // "appmanifest_" is 12 characters and ".acf" is 4. For "appmanifest_386360.acf", 22 long,
      // this takes 22 - 16 = 6 characters from position 12: "386360".
      const std::string id = name.substr(12, name.size() - 16);
      EXPECT_TRUE(collect_store_candidates(record(id), machine.sources()).empty());
      continue;
    }
    // discover_game wants the validation files on disk, so the game folder is made here; the
    // damaged row above needs none, as it must not even yield a candidate.
    machine.make_game(std::string("steam/steamapps/common/") + row.install_dir, kFiles);
    EXPECT_EQ(discover_game(record(row.app_id), std::nullopt, machine.sources()),
              (GameCandidate{steam_game(machine.path("steam"), row.install_dir), "Steam"}));
  }
}

TEST(StoreDiscovery, SteamSourcesAreReadOnlyForADigitAppId) {
  DiscoveryMachine machine(test_name());
  const std::string game = machine.make_game("lib/steamapps/common/Game", kFiles);
  machine.add_manifest("lib", "4000", "Game");
  machine.set_registry_text(kUser, kDefault, kSteamKey, u"SteamPath", machine.path("lib"));
  // The manifest and this uninstall record would each lead to the game by themselves, so an empty
  // result shows that both Steam sources are shut off.
  machine.set_registry_text(kUser, kDefault, kUninstallKey, u"InstallLocation", game);
  // No id at all, a letter among digits, and a space at either end: the text is expected to be
  // refused as it is, without trimming.
  for (const char* app_id : {"", "40a0", " 4000", "4000 "}) {
    SCOPED_TRACE(app_id);
    EXPECT_TRUE(collect_store_candidates(record(app_id), machine.sources()).empty());
    EXPECT_EQ(discover_game(record(app_id), std::nullopt, machine.sources()), std::nullopt);
  }
  // The same machine with a proper id finds the game, which proves the empty results above came
  // from the ids and not from the setup.
  EXPECT_EQ(discover_game(record(), std::nullopt, machine.sources()), (GameCandidate{game, "Steam"}));
}

TEST(StoreDiscovery, UninstallRecordsAndSteamFoldersFollowTheRootOrder) {
  DiscoveryMachine machine(test_name());
  // This folder lacks data/core.pak. It must still appear among the candidates, and discover_game
  // must pass over it to the next one.
  const std::string lacking = machine.make_game("uninstall-32", {"Game.exe"});
  const std::string game = machine.make_game("uninstall-64", kFiles);
  // A relative location must yield no candidate, and the records of the other roots must still be
  // read.
  machine.set_registry_text(kUser, kDefault, kUninstallKey, u"InstallLocation", "relative\\Game");
  machine.set_registry_text(kMachine, k32, kUninstallKey, u"InstallLocation", lacking);
  machine.set_registry_text(kMachine, k64, kUninstallKey, u"InstallLocation", game);
  // Steam folders: HKCU SteamPath before InstallPath, then the machine's views.
  for (const auto& [root, view, name, folder] :
       std::vector<std::tuple<RegistryRoot, RegistryView, std::u16string, std::string>>{
           {kUser, kDefault, u"InstallPath", "user-install"},
           {kUser, kDefault, u"SteamPath", "user-steam"},
           {kMachine, k32, u"InstallPath", "m32-install"},
           {kMachine, k64, u"SteamPath", "m64-steam"}}) {
    // No game folder is made beneath these libraries; a manifest alone is enough for a candidate.
    machine.add_manifest(folder, "4000", "G");
    machine.set_registry_text(root, view, kSteamKey, name, machine.path(folder));
  }
  const auto candidates = collect_store_candidates(record(), machine.sources());
  // Uninstall records come before Steam folders, and within each group the user's root precedes
  // the machine's 32-bit and then 64-bit view.
  EXPECT_EQ(
      folders_of(candidates),
      (std::vector<std::string>{
          lacking, game, steam_game(machine.path("user-steam"), "G"), steam_game(machine.path("user-install"), "G"),
          steam_game(machine.path("m32-install"), "G"), steam_game(machine.path("m64-steam"), "G")}));
  for (const auto& c : candidates) EXPECT_EQ(c.store, "Steam");
  EXPECT_EQ(discover_game(record(), std::nullopt, machine.sources()), (GameCandidate{game, "Steam"}));
}

TEST(StoreDiscovery, LibraryListIsWalkedInKeyOrderInBothForms) {
  DiscoveryMachine machine(test_name());
  machine.set_registry_text(kUser, kDefault, kSteamKey, u"SteamPath", machine.path("steam"));
  std::string list = "\"libraryfolders\"\n{\n";
  // Entries are written in the order called, deliberately not in key order, so the reader has to
  // sort them.
  const auto entry = [&](std::string_view key, std::string_view body) {
    list += "\t\"" + std::string(key) + "\" " + std::string(body) + "\n";
  };
  // Backslashes in a Windows path have to be escaped inside the quoted text, or the list would not
  // give the same path back.
  const auto quoted = [&](std::string_view folder) {
    return "\"" + DiscoveryMachine::escape(machine.path(folder)) + "\"";
  };
  entry("2", "{ \"path\" " + quoted("lib2") + " \"label\" \"\" }");
  // Keys are ordered as text and not as numbers, so "10" comes before "2".
  entry("10", "{ \"path\" " + quoted("lib10") + " }");
  entry("0", quoted("lib0"));  // the older list form: the path text itself
  // The upper-case key checks that "path" is found whatever its letter case.
  entry("1", "{ \"PATH\" " + quoted("lib1") + " }");
  // From here on no entry gives a usable library: no path, a relative path, a key that is no
  // number, an empty key, and a table where the path text should be.
  entry("3", "{ \"label\" \"no path\" }");
  entry("4", "\"relative/lib\"");
  entry("contentstatsid", quoted("libX"));
  entry("", quoted("libX"));
  entry("5", "{ \"path\" { \"nested\" " + quoted("libX") + " } }");
  list += "}\n";
  machine.write("steam/steamapps/libraryfolders.vdf", list);
  // libX holds a manifest too, so an entry wrongly accepted would show up as an extra candidate.
  // The "steam" folder is not in the list and is expected first.
  for (const char* library : {"steam", "lib0", "lib1", "lib2", "lib10", "libX"})
    machine.add_manifest(library, "4000", "G");

  EXPECT_EQ(folders_of(collect_store_candidates(record(), machine.sources())),
            (std::vector<std::string>{steam_game(machine.path("steam"), "G"), steam_game(machine.path("lib0"), "G"),
                                      steam_game(machine.path("lib1"), "G"), steam_game(machine.path("lib10"), "G"),
                                      steam_game(machine.path("lib2"), "G")}));

  // Only lib2 and lib10 hold the game: key order puts 10 first.
  machine.make_game("lib2/steamapps/common/G", kFiles);
  // With the game in both libraries, the folder returned shows which was tried first; with one
  // copy the order would go untested.
  machine.make_game("lib10/steamapps/common/G", kFiles);
  EXPECT_EQ(discover_game(record(), std::nullopt, machine.sources()),
            (GameCandidate{steam_game(machine.path("lib10"), "G"), "Steam"}));
}

TEST(StoreDiscovery, ABrokenLibraryListStillSearchesTheSteamFolder) {
  // In turn: no list file, a value without quotes, a text where the table belongs, and two bytes
  // that are not UTF-8.
  for (const std::string& list : {std::string(), std::string("\"libraryfolders\" { \"0\" unquoted }"),
                                  std::string("\"libraryfolders\" \"not a table\""), std::string("\xFF\xFE")}) {
    DiscoveryMachine machine(test_name());
    machine.set_registry_text(kUser, kDefault, kSteamKey, u"SteamPath", machine.path("steam"));
    // An empty text stands for the missing file, so nothing is written for it.
    if (!list.empty()) machine.write("steam/steamapps/libraryfolders.vdf", list);
    machine.add_manifest("steam", "4000", "G");
    // A list that cannot be used should cost just the further libraries; the Steam folder comes
    // from the registry and does not depend on it.
    EXPECT_EQ(folders_of(collect_store_candidates(record(), machine.sources())),
              std::vector<std::string>{steam_game(machine.path("steam"), "G")});
  }
}

TEST(StoreDiscovery, InstallDirMustBeAPlainRelativeName) {
  struct DirCase {
    std::string dir;
    bool candidate;
  };
  // Serves to supply an absolute path in the host's form for the last case.
  DiscoveryMachine probe(test_name());
  // A dot part is accepted inside the name but not at its start, and ".." is refused anywhere,
  // even where "a/../b" would stay within the library.
  const std::vector<DirCase> cases = {
      {"Game", true},    {"Sub/Game", true}, {"Game/./x", true}, {"..", false},
      {"a/../b", false}, {"./Game", false},  {"", false},        {probe.path("abs"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    DiscoveryMachine machine(test_name());
    machine.set_registry_text(kUser, kDefault, kSteamKey, u"SteamPath", machine.path("steam"));
    machine.add_manifest("steam", "4000", c.dir);
    // Counts candidates, since no game folder is made; the check concerns the name in the manifest
    // and not what is on disk.
    EXPECT_EQ(collect_store_candidates(record(), machine.sources()).size(), c.candidate ? 1u : 0u);
  }
}

TEST(StoreDiscovery, EpicManifestsThatAreBrokenOrIncompleteAreSkipped) {
  DiscoveryMachine machine(test_name());
  const std::string manifests = "programdata/Epic/EpicGamesLauncher/Data/Manifests/";
  // Gives just the key and its value, so that each case can put its own braces, flags or damage
  // around it.
  const auto location = [&](std::string_view folder) {
    return "\"InstallLocation\": \"" + DiscoveryMachine::escape(machine.path(folder)) + "\"";
  };
  struct EpicCase {
    std::string file;
    std::string bytes;
    bool used;
  };
  // The flag must be absent or a real false; "false" as text, 0 and null all reject the file. The
  // extension counts in either letter case. The truncated case keeps 20 characters, which ends
  // right after the quote that opens the path. Each location is named after its file, so a wrongly
  // used file can be told from the result.
  const std::vector<EpicCase> cases = {
      {"complete.item", "{\"bIsIncompleteInstall\": false, " + location("complete") + "}", true},
      {"no-flag.ITEM", "{" + location("no-flag") + "}", true},
      {"bom.item", "\xEF\xBB\xBF\xEF\xBB\xBF {" + location("bom") + "}\n", true},
      {"string-false.item", "{\"bIsIncompleteInstall\": \"false\", " + location("string-false") + "}", false},
      {"incomplete.item", "{\"bIsIncompleteInstall\": true, " + location("incomplete") + "}", false},
      {"zero.item", "{\"bIsIncompleteInstall\": 0, " + location("zero") + "}", false},
      {"null.item", "{\"bIsIncompleteInstall\": null, " + location("null") + "}", false},
      {"empty.item", "", false},
      {"truncated.item", "{" + location("truncated").substr(0, 20), false},
      {"trailing.item", "{" + location("trailing") + "} x", false},
      {"relative.item", "{\"InstallLocation\": \"games/x\"}", false},
      {"number.item", "{\"InstallLocation\": 5}", false},
      {"array.item", "[{" + location("array") + "}]", false},
      {"latin1.item", "{" + location("latin1") + ", \"n\": \"\xE9\"}", false},
      {".item", "{" + location("dot-only") + "}", false},
      {"other.json", "{" + location("other") + "}", false},
      {"noext", "{" + location("noext") + "}", false},
  };
  for (const auto& c : cases) machine.write(manifests + c.file, c.bytes);
  // A folder with a matching extension must be passed over and must not stop the scan.
  machine.make_folder(manifests + "folder.item");

  std::vector<std::string> expected;
  for (const auto& c : cases) {
    // Cuts at the first dot to get back the folder name given to location(): "no-flag.ITEM"
    // becomes "no-flag".
    if (c.used) expected.push_back(machine.path(c.file.substr(0, c.file.find('.'))));
  }
  const auto collect = [&] {
    // Without an app id the Steam sources stay out, and no GOG record is planted, so what is found
    // comes from Epic.
    auto found = collect_store_candidates(record(""), machine.sources());
    for (const auto& c : found) EXPECT_EQ(c.store, "EGS");
    auto folders = folders_of(found);
    std::sort(folders.begin(), folders.end());  // the file system's order is not fixed
    return folders;
  };
  // Has to run before program_data is set: the files are already on disk, and without the setting
  // they must not be found.
  EXPECT_TRUE(collect().empty()) << "ProgramData unset";
  machine.program_data = machine.path("programdata");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(collect(), expected);

  // The manifest path now passes through a regular file, so opening the folder fails; that must
  // read as no records and not as an error.
  machine.program_data = machine.path(manifests + "complete.item");  // not a folder
  EXPECT_TRUE(collect().empty());
}

TEST(StoreDiscovery, GogRecordsOfEveryRootWithUsableNamesAndPaths) {
  DiscoveryMachine machine(test_name());
  // Returns a reference into the registry, so the value set through it lands in the planted key
  // and not in a copy.
  const auto add = [&](RegistryRoot root, RegistryView view, std::u16string name) -> MemoryRegistry::Node& {
    return machine.registry_key(root, view, kGogKey + u"\\" + name);
  };
  const auto text = [](MemoryRegistry::Node& node, std::string_view value) {
    MemoryRegistry::set_text(node, u"path", utf8_to_utf16(value));
  };
  text(add(kUser, kDefault, u"1"), machine.path("gog1"));
  // An unpaired surrogate has no UTF-8 form. The record is expected to be dropped for its name
  // although its path is a good one.
  text(add(kUser, kDefault, std::u16string(u"bad\xD800name")), machine.path("bad-name"));
  text(add(kUser, kDefault, u"3"), "games\\relative");
  // A single byte is half a UTF-16 unit and gives no text.
  MemoryRegistry::set_raw(add(kUser, kDefault, u"4"), u"path", ValueType::string, "a");
  MemoryRegistry::set_raw(add(kUser, kDefault, u"5"), u"path", ValueType::dword, std::string("\x10\0\0\0", 4));
  // Two bytes over the 65536 that the registry text test below still accepts.
  MemoryRegistry::set_raw(add(kUser, kDefault, u"6"), u"path", ValueType::string, std::string(65538, 'a'));
  add(kUser, kDefault, u"7");  // no path value
  // The unusable records stand between 1 and 8, so finding 8 shows that a bad one is skipped and
  // does not end the enumeration.
  text(add(kUser, kDefault, u"8"), machine.path("gog8"));
  text(add(kMachine, k32, u"9"), machine.path("gog9"));
  text(add(kMachine, k64, u"10"), machine.path("gog10"));

  // The record has a Steam app id, but this machine has no Steam data, so GOG alone contributes.
  const auto found = collect_store_candidates(record(), machine.sources());
  EXPECT_EQ(folders_of(found), (std::vector<std::string>{machine.path("gog1"), machine.path("gog8"),
                                                         machine.path("gog9"), machine.path("gog10")}));
  for (const auto& c : found) EXPECT_EQ(c.store, "GOG");
}

TEST(StoreDiscovery, RegistryTextsAreCheckedForSizeTypeAndEncoding) {
  MemoryRegistry registry;
  auto& key = registry.key(kUser, kDefault, u"Values");
  // Gives the bytes without a terminator; the cases that need one write it out themselves.
  const auto units = [](std::u16string_view text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  };
  struct TextCase {
    const char* name;
    ValueType type;
    std::string bytes;
    std::optional<std::string> text;
  };
  // The limit counts the terminator: 32767 units and a NUL are 65536 bytes and pass, one unit more
  // makes 65538 and fails. Cutting "ab" from 4 bytes to 3 loses the zero high byte of b on a
  // little-endian host, and reading the lost byte as zero restores it. A lone terminator counts as
  // no text, not as an empty one.
  const std::vector<TextCase> cases = {
      {"one byte", ValueType::string, "a", std::nullopt},
      {"one unit without terminator", ValueType::string, units(u"a"), "a"},
      {"odd size rounds up", ValueType::string, units(u"ab").substr(0, 3), "ab"},
      {"terminator only", ValueType::string, units(std::u16string(1, u'\0')), std::nullopt},
      {"cut at the first NUL", ValueType::string, units(std::u16string(u"ab\0cd\0", 6)), "ab"},
      {"65536 bytes", ValueType::string, units(std::u16string(32767, u'x') + u'\0'), std::string(32767, 'x')},
      {"65538 bytes", ValueType::string, units(std::u16string(32768, u'x') + u'\0'), std::nullopt},
      {"unpaired surrogate", ValueType::string, units(u"a\xD800z"), std::nullopt},
      {"surrogate pair", ValueType::string, units(u"\xD83D\xDE00"), "\xF0\x9F\x98\x80"},
      {"expandable string", ValueType::expand_string, units(u"%X%"), "%X%"},
      {"dword", ValueType::dword, std::string("\x01\x00\x00\x00", 4), std::nullopt},
      {"binary", ValueType::binary, units(u"text"), std::nullopt},
  };
  // The case's name serves as the value name, so two cases of the same name would overwrite each
  // other.
  for (const auto& c : cases) MemoryRegistry::set_raw(key, utf8_to_utf16(c.name), c.type, c.bytes);
  // Created as "Values" and opened as "values": key names ignore case, while the value names
  // inside must match exactly.
  const auto open = registry.open_key(kUser, u"values", kDefault);
  ASSERT_TRUE(open);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_registry_text(*open, utf8_to_utf16(c.name)), c.text);
  }
  EXPECT_EQ(read_registry_text(*open, u"missing"), std::nullopt);
}

TEST(StoreDiscovery, ValidationFilesMustAllBeRegularFilesInAnAbsoluteFolder) {
  DiscoveryMachine machine(test_name());
  const std::string game = machine.make_game("game", {"Game.exe", "data/core.pak", "data/sub/x.bin"});
  // A folder named like a data file, to tell a check for mere existence from a check for a file.
  machine.make_folder("game/folder.pak");
  struct ValidationCase {
    const char* name;
    std::string folder;
    std::vector<std::string> files;
    bool ok;
  };
  // An empty list must fail although nothing is missing; otherwise a record without files would
  // accept whatever folder it met. Entries follow the same rule as install folders: an inner dot
  // passes, a leading dot, ".." or an absolute path does not.
  std::vector<ValidationCase> cases = {
      {"all present", game, {"Game.exe", "data/core.pak"}, true},
      {"inner dot ignored", game, {"data/./core.pak"}, true},
      {"empty list", game, {}, false},
      {"one missing", game, {"Game.exe", "missing.dat"}, false},
      {"a folder of that name", game, {"folder.pak"}, false},
      {"empty entry", game, {"Game.exe", ""}, false},
      {"leading dot", game, {"./Game.exe"}, false},
      {"double dot", game, {"data/../Game.exe"}, false},
      {"absolute entry", game, {machine.path("game/Game.exe")}, false},
      {"relative folder", "game", {"Game.exe"}, false},
      {"missing folder", machine.path("nothing"), {"Game.exe"}, false},
      {"folder is a file", machine.path("game/Game.exe"), {"Game.exe"}, false},
  };
#if !defined(_WIN32)
  // Whatever is not a directory counts as a file, a device included.
  cases.push_back({"a device", "/dev", {"null"}, true});
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(has_validation_files(c.files, c.folder), c.ok);
  }
}

// A game folder past MAX_PATH: its validation files are found all the same.
TEST(StoreDiscovery, ValidationFilesAreFoundAtAnyLength) {
  DiscoveryMachine machine(test_name());
  const char separator = static_cast<char>(std::filesystem::path::preferred_separator);
  std::string folder = machine.path();
  // Each round adds a separator and 40 letters, 41 units, until the folder reaches 320, well past
  // the 260 of MAX_PATH.
  while (windows_path_units(folder) < 320) {
    folder += separator + std::string(40, 'g');
    // Each level is created before the next is added, and a failure stops the test at the path it
    // names.
    ASSERT_TRUE(platform::create_directory(platform::to_path(folder)).has_value()) << folder;
  }
  ASSERT_TRUE(platform::create_directory(platform::to_path(folder + separator + "data")).has_value());
  for (const char* file : {"Game.exe", "data/core.pak"}) {
    // The "/" in "data/core.pak" becomes the native separator, so the path handed to write_file
    // does not mix two kinds.
    const auto path = platform::to_path(folder + separator + file).make_preferred();
    ASSERT_TRUE(platform::write_file(path, "x").has_value());
  }
  const std::vector<std::string> files{"Game.exe", "data/core.pak"};
  EXPECT_TRUE(has_validation_files(files, folder));
  // The counter-check: at this length a missing file must still be noticed, so success above is
  // not just an unchecked yes.
  const std::vector<std::string> missing{"Game.exe", "data/other.pak"};
  EXPECT_FALSE(has_validation_files(missing, folder));
}

// Gives each test a fresh machine with one complete Steam game, so that a folder passed in can be
// matched against a store record.
class GivenFolder : public ::testing::Test {
 protected:
  // The test framework builds the fixture while its test is current, which is why test_name()
  // works here.
  GivenFolder() : machine_(test_name()) {
    game_ = machine_.make_game("lib/steamapps/common/Game", kFiles);
    machine_.add_manifest("lib", "4000", "Game");
    machine_.set_registry_text(kUser, kDefault, kSteamKey, u"SteamPath", machine_.path("lib"));
  }
  // The default record is a temporary that lives until the call ends, long enough because the
  // result does not refer to it.
  std::optional<GameCandidate> given(const std::string& folder, const GameRecord& r = record()) {
    return discover_game(r, folder, machine_.sources());
  }
  DiscoveryMachine machine_;
  std::string game_;
};

TEST_F(GivenFolder, IsClassifiedByStoreRecordsMarkersOrNothing) {
  const std::string standalone = machine_.make_game("standalone", kFiles);
  const std::string lacking = machine_.make_game("lacking", {"Game.exe"});
  const std::string sep(1, std::filesystem::path::preferred_separator);
  struct GivenCase {
    const char* name;
    std::string folder;
    // No result means the text does not name a usable folder. That differs from "Не определена"
    // (not determined), which is a result for a folder that could not be confirmed as the game.
    std::optional<std::string> platform;  // nullopt: no result at all
  };
  // A valid folder known to no store is "Отдельная игра" (a standalone game). A missing absolute
  // folder still gets a result, while a file or a relative path gets none.
  std::vector<GivenCase> cases = {
      {"a Steam library's game", game_, "Steam"},
      {"the same folder written differently", machine_.path("lib/steamapps/common") + sep + "." + sep + "Game" + sep,
       "Steam"},
      {"valid, no store", standalone, "Отдельная игра"},
      {"missing files", lacking, "Не определена"},
      {"does not exist", machine_.path("nowhere"), "Не определена"},
      {"names a file", machine_.path("standalone/Game.exe"), std::nullopt},
      {"relative", "lib/steamapps/common/Game", std::nullopt},
  };
#if !defined(_WIN32)
  cases.push_back({"names a device", "/dev/null", std::nullopt});
#endif
#if defined(_WIN32)
  // Windows ignores letter case in paths, so the upper-case text must still match the Steam
  // record.
  std::string upper = game_;
  for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  cases.push_back({"letter case differs", upper, "Steam"});
  cases.push_back({"verbatim form", "\\\\?\\" + game_, std::nullopt});
  cases.push_back({"device form", "\\\\.\\" + game_, std::nullopt});
  // Dropping the first two characters removes the drive: "C:\x" becomes "\x", which depends on the
  // current drive and so is not absolute.
  cases.push_back({"rooted without drive", game_.substr(2), std::nullopt});
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = given(c.folder);
    if (!c.platform) {
      EXPECT_EQ(found, std::nullopt);
      continue;
    }
    // Fatal, because the lines below dereference the result.
    ASSERT_TRUE(found);
    EXPECT_EQ(found->folder, c.folder);  // always the text received
    EXPECT_EQ(found->store, *c.platform);
  }
}

TEST_F(GivenFolder, GogMarkerFilesMatchTheirOwnDigits) {
  struct MarkerCase {
    const char* name;
    std::string file;
    std::string bytes;
    const char* platform;
  };
  // The digits in the name are compared with gameId as text: 0123 matches the string "0123" but
  // not the number 123, which has lost its zero. A number must be written as a plain non-negative
  // integer, so -5 and 5.0 fail. A rejected marker leaves a valid game folder standalone.
  const std::vector<MarkerCase> cases = {
      {"number with leading zero in name", "goggame-0123.info", R"({"gameId": 123})", "Отдельная игра"},
      {"string with leading zero", "goggame-0123.info", R"({"gameId": "0123"})", "GOG"},
      {"number", "goggame-1207658924.info", R"({"gameId": 1207658924, "name": "x"})", "GOG"},
      {"upper-case name", "GOGGAME-55.INFO", R"({"gameId": 55})", "GOG"},
      {"bom-prefixed marker", "goggame-55.info", "\xEF\xBB\xBF{\"gameId\": \"55\"}", "GOG"},
      {"other digits", "goggame-55.info", R"({"gameId": 56})", "Отдельная игра"},
      {"negative", "goggame-5.info", R"({"gameId": -5})", "Отдельная игра"},
      {"fraction", "goggame-5.info", R"({"gameId": 5.0})", "Отдельная игра"},
      {"no digits", "goggame-.info", R"({"gameId": ""})", "Отдельная игра"},
      {"letters in digits", "goggame-5a.info", R"({"gameId": "5a"})", "Отдельная игра"},
      {"broken json", "goggame-5.info", R"({"gameId": 5)", "Отдельная игра"},
      {"gameId missing", "goggame-5.info", R"({"id": 5})", "Отдельная игра"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A separate machine without store records, so the marker file is the one thing that can make
    // the label GOG.
    DiscoveryMachine machine(test_name());
    const std::string folder = machine.make_game("gog-game", kFiles);
    machine.write("gog-game/" + c.file, c.bytes);
    const auto found = discover_game(record(), folder, machine.sources());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->store, c.platform);
  }
}

TEST_F(GivenFolder, NoValidationFilesAcceptNoFolder) {
  // The folder is the Steam game itself, yet with no validation files it cannot be confirmed, so
  // the Steam record does not help; the search below finds nothing for the same reason.
  EXPECT_EQ(given(game_, record("4000", {})), (GameCandidate{game_, "Не определена"}));
  EXPECT_EQ(discover_game(record("4000", {}), std::nullopt, machine_.sources()), std::nullopt);
}

TEST_F(GivenFolder, SearchPrefersSteamOverOtherStores) {
  // Both copies are complete, so the outcome depends on the order of the stores and not on the
  // files.
  const std::string gog = machine_.make_game("gog", kFiles);
  machine_.set_registry_text(kUser, kDefault, kGogKey + u"\\1", u"path", gog);
  // A search returns the candidate's own text: the library joined with the install folder.
  EXPECT_EQ(discover_game(record(), std::nullopt, machine_.sources()),
            (GameCandidate{steam_game(machine_.path("lib"), "Game"), "Steam"}));
  // With no app id the Steam copy drops out and the search goes on to the GOG record.
  EXPECT_EQ(discover_game(record(""), std::nullopt, machine_.sources()), (GameCandidate{gog, "GOG"}));
  // A folder the user gives is labelled by the first record pointing at it.
  EXPECT_EQ(given(gog), (GameCandidate{gog, "GOG"}));
}

// Store files that are no real records: read as absent, at once.
TEST_F(GivenFolder, HostileStoreFilesReadAsAbsent) {
  struct HostileCase {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;  // makes the file at that path
  };
  // The first case is a valid marker followed by as many spaces as the limit allows, so the whole
  // is over it by the marker's own length. Spaces after JSON are harmless, so without the limit
  // this would read as GOG.
  std::vector<HostileCase> cases = {
      {"beyond the size limit",
       [](const std::filesystem::path& file) {
         std::ofstream(file, std::ios::binary) << R"({"gameId": "55"})" << std::string(kMaxStoreFileBytes, ' ');
       }},
  };
#if !defined(_WIN32)
  // Opening a pipe for reading normally waits for a writer, and none comes here.
  cases.push_back({"a named pipe", [](const std::filesystem::path& file) { ::mkfifo(file.c_str(), 0600); }});
  // /dev/zero has no end, so reading until the end of the file would not finish.
  cases.push_back({"a link to an endless device",
                   [](const std::filesystem::path& file) { std::filesystem::create_symlink("/dev/zero", file); }});
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DiscoveryMachine machine(test_name());
    const std::string folder = machine.make_game("gog-game", kFiles);
    c.make(platform::to_path(folder) / "goggame-55.info");
    // Runs on its own thread so that the wait below can tell a finished read from one that is
    // stuck.
    auto marker = std::async(std::launch::async, [&] { return discover_game(record(), folder, machine.sources()); });
    ASSERT_EQ(marker.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the marker read blocked";
    EXPECT_EQ(marker.get(), (GameCandidate{folder, "Отдельная игра"}));

    // Called for the folders and the correct file name; the manifest it writes is replaced below.
    // The marker check is already over, so this library cannot affect it.
    machine.add_manifest("lib", "4000", "Game");
    const auto manifest_file = platform::to_path(machine.path("lib/steamapps/appmanifest_4000.acf"));
    // The regular file must go first, because neither mkfifo nor create_symlink replaces an
    // existing one.
    std::filesystem::remove(manifest_file);
    c.make(manifest_file);
    EXPECT_EQ(read_app_manifest(machine.path("lib/steamapps"), "4000"), std::nullopt);
    // Comparing inside EXPECT_TRUE keeps the file's contents out of the message when the check
    // fails.
    EXPECT_TRUE(read_store_file(platform::path_text(manifest_file)) == std::nullopt);
  }
}

TEST_F(GivenFolder, AFolderHoldingANulIsNoFolder) {
  // The length is given because the literal starts with a NUL and would otherwise count as empty.
  // System calls that stop at the NUL would see just the valid game folder, so the whole text has
  // to be checked before it is used as a path.
  EXPECT_EQ(given(game_ + std::string("\0/../x", 6)), std::nullopt);
  EXPECT_EQ(given(game_ + std::string(1, '\0')), std::nullopt);
}

TEST(StoreJson, ParsesUtf8WithLeadingMarksOnly) {
  // Two byte order marks and a space before the value are accepted, as is white space after it.
  EXPECT_TRUE(parse_store_json("\xEF\xBB\xBF\xEF\xBB\xBF {\"a\": 1} \n"));
  // A bare number is a complete document, so callers that need an object must check for one
  // themselves.
  EXPECT_TRUE(parse_store_json("5"));
  EXPECT_FALSE(parse_store_json(""));
  // A byte order mark counts as one just at the start; after the value it is stray text and fails
  // the parse.
  EXPECT_FALSE(parse_store_json("{\"a\": 1} \xEF\xBB\xBF"));
  // The byte E9 followed by a quote is not valid UTF-8, though in Latin-1 it would be a letter.
  EXPECT_FALSE(parse_store_json("{\"a\": \"\xE9\"}"));
  // A second value after the first must fail the whole text; the first one is not returned by
  // itself.
  EXPECT_FALSE(parse_store_json("{\"a\": 1} {}"));
}

}  // namespace
}  // namespace installer
