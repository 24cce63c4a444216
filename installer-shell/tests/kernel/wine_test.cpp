/*
 * Checks how a Windows program gets to run under Wine on Linux, from recognising it to the
 * finished command line. find_wine picks the Wine or Proton program, wine_prefix names the
 * installer's own prefix, and with_game_prefix may replace prefix and Wine with those that belong
 * to the game. wine_command then turns the resulting WineSetup into arguments for env, with a
 * locale override where one is needed. Tests that look at the disk build their folders in a
 * Scratch named after the running test.
 */
#include "kernel/wine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "platform/files.h"
#include "platform/locales.h"
#include "support/test_folder.h"

namespace installer {
namespace {

namespace fs = std::filesystem;

// GoogleTest has a current test only while one runs, so a Scratch has to be created inside a test
// body.
std::string test_name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// A scratch folder removed at the end of the test.
struct Scratch {
  // Only joins the text and creates nothing, so it also serves for paths that must be missing.
  std::string path(std::string_view relative) const { return platform::path_text(root / relative); }
  // Creates the missing parent folders first, since opening a stream for writing does not. The
  // temporary stream closes at the end of its statement, so the content is written before the path
  // is returned.
  std::string file(std::string_view relative) const {
    const fs::path file = root / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "#!/bin/sh\n";
    return platform::path_text(file);
  }
  // Must stay declared before root, which is initialised from it: members are initialised in the
  // order of their declaration.
  test_support::TestFolder folder{"wine-" + test_name()};
  const fs::path& root = folder.path();
};

TEST(Wine, WindowsProgramsAreToldByTheirFirstBytes) {
  EXPECT_TRUE(is_windows_program("MZ"));
  // The length is passed because the text holds a zero byte; without it the string would end after
  // three characters.
  EXPECT_TRUE(is_windows_program(std::string("MZ\x90\0", 4)));
  // The literal is split because E is a hex digit: written in one piece, the escape would take it
  // in as part of \x7F.
  EXPECT_FALSE(
      is_windows_program("\x7F"
                         "ELF"));
  EXPECT_FALSE(is_windows_program("#!/bin/sh"));
  // One matching byte is not enough, so input shorter than the two-byte mark is refused.
  EXPECT_FALSE(is_windows_program("M"));
  EXPECT_FALSE(is_windows_program("mz"));
  EXPECT_FALSE(is_windows_program(""));
}

TEST(Wine, PathsCrossOverInTheDriveFormAndComeBack) {
  struct Case {
    std::string_view linux_path;
    std::string_view wine_path;
  };
  // The root is the edge case: "/" alone becomes the drive with a single backslash and must come
  // back as "/", not as an empty text.
  for (const Case& c : {Case{"/tmp/lumetra-installer-7-0", "Z:\\tmp\\lumetra-installer-7-0"},
                        Case{"/home/игрок/Games/Маяк 2", "Z:\\home\\игрок\\Games\\Маяк 2"}, Case{"/", "Z:\\"}}) {
    EXPECT_EQ(to_wine_path(c.linux_path), c.wine_path);
    EXPECT_EQ(from_wine_path(c.wine_path), c.linux_path);
  }
  // Either slash and either case of the letter come back; other drives and
  // texts that are no Wine path stay as they are.
  EXPECT_EQ(from_wine_path("z:/games/x"), "/games/x");
  EXPECT_EQ(from_wine_path("Z:\\games/x\\y"), "/games/x/y");
  // Only one letter Z, a colon and then a slash make a path to convert. "Z:" and "Z:games" lack
  // the slash, and "ZZ:\x" has its colon one place too late.
  for (std::string_view unchanged : {"C:\\Games\\x", "Z:", "Z:games", "/already/linux", "", "ZZ:\\x"})
    EXPECT_EQ(from_wine_path(unchanged), unchanged);
}

// The version is the run of numbers joined by dots, so "7.0-6" stops at the dash and gives {7, 0}.
// A name without a number gives an empty list.
TEST(Wine, ProtonFoldersRankByTheirVersion) {
  EXPECT_EQ(proton_version("Proton 9.0 (Beta)"), (std::vector<unsigned>{9, 0}));
  EXPECT_EQ(proton_version("Proton 8.0"), (std::vector<unsigned>{8, 0}));
  EXPECT_EQ(proton_version("Proton 7.0-6"), (std::vector<unsigned>{7, 0}));
  EXPECT_EQ(proton_version("Proton - Experimental"), std::vector<unsigned>{});
  EXPECT_EQ(proton_version("Proton 10.0.1"), (std::vector<unsigned>{10, 0, 1}));
  // Lists compare number by number, so 9 ranks below 10, where a comparison of the texts would put
  // "10.0" first. An empty list is less than any other, which ranks Experimental below every
  // numbered version.
  EXPECT_LT(proton_version("Proton 9.0"), proton_version("Proton 10.0"));
  EXPECT_LT(proton_version("Proton - Experimental"), proton_version("Proton 5.13"));
  // A number too large for 32 bits is capped at 1,000,000 instead of wrapping round to a small
  // version.
  EXPECT_EQ(proton_version("Proton 99999999999"), std::vector<unsigned>{1'000'000u});
}

// Proton 8.0 is the expected fallback although higher numbers lie beside it: 9.0 is a beta,
// Experimental has no version, 10.0 has no proton script, and the Steam Linux Runtime has a script
// but is no Proton.
TEST(Wine, WineOnThePathComesBeforeProton) {
  Scratch scratch;
  const std::string home = scratch.path("home");
  const LinuxHome linux_home{home, std::nullopt, std::nullopt};
  const std::string common = "home/.local/share/Steam/steamapps/common/";
  // Proton runs through its script: the newest stable one that has it.
  const std::string newest = scratch.file(common + "Proton 8.0/proton");
  scratch.file(common + "Proton 9.0 (Beta)/proton");
  scratch.file(common + "Proton - Experimental/proton");
  scratch.file(common + "Proton 10.0/files/bin/wine");  // no script: Proton run bare is no Proton
  scratch.file(common + "Steam Linux Runtime 11.0/proton");
  const std::string on_path = scratch.file("bin/wine");
  fs::create_directories(scratch.root / "empty-bin");
  // Comes before the real one in the first search path below, so the search has to step over a
  // folder and go on.
  fs::create_directories(scratch.root / "dir-bin/wine");  // a folder named wine

  struct Case {
    std::optional<std::string> path;
    std::optional<std::string> found;
  };
  const std::string bin = scratch.path("bin");
  // Entries are tried from left to right. Empty entries, which a shell would read as the current
  // folder, give no Wine, so "::" with an empty folder ends at Proton just as an unset path does.
  const Case cases[] = {
      {scratch.path("empty-bin") + ":" + scratch.path("dir-bin") + ":" + bin, on_path},
      {"relative:" + bin, on_path},
      {"::" + scratch.path("empty-bin"), newest},
      {std::nullopt, newest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.value_or("(unset)"));
    EXPECT_EQ(find_wine(c.path, linux_home), c.found);
  }
  // Neither Wine nor Steam.
  EXPECT_EQ(find_wine(scratch.path("empty-bin"), LinuxHome{scratch.path("nobody"), {}, {}}), std::nullopt);
  // Without a home folder there is no place to look for Steam, and the answer is still nullopt
  // rather than an error.
  EXPECT_EQ(find_wine(std::nullopt, LinuxHome{}), std::nullopt);
}

TEST(Wine, ThePrefixIsTheInstallersOwnUnderTheDataFolder) {
  EXPECT_EQ(wine_prefix({"/home/p", std::nullopt, std::nullopt}), "/home/p/.local/share/lumetra-installer/wine");
  EXPECT_EQ(wine_prefix({"/home/p", "/data", std::nullopt}), "/data/lumetra-installer/wine");
  // A relative data folder is ignored, and the default under the home folder is used as if none
  // were set.
  EXPECT_EQ(wine_prefix({"/home/p", "data", std::nullopt}), "/home/p/.local/share/lumetra-installer/wine");
  EXPECT_EQ(wine_prefix({}), std::nullopt);
}

TEST(Wine, APrefixRuns32BitProgramsOnlyWithWines32BitSystemInIt) {
  const Scratch scratch;
  const std::string prefix = scratch.path("prefix");
  // The 64-bit side is complete from the start, so the first check fails for the missing 32-bit
  // file alone.
  fs::create_directories(prefix + "/drive_c/windows/system32");
  scratch.file("prefix/drive_c/windows/system32/kernel32.dll");
  // What a Wine without its 32-bit part leaves: syswow64 made, and empty.
  fs::create_directories(prefix + "/drive_c/windows/syswow64");
  EXPECT_FALSE(prefix_runs_32_bit(prefix));
  scratch.file("prefix/drive_c/windows/syswow64/kernel32.dll");
  EXPECT_TRUE(prefix_runs_32_bit(prefix));
  // A prefix that does not exist counts as one that cannot run them.
  EXPECT_FALSE(prefix_runs_32_bit(scratch.path("nowhere")));
}

TEST(Wine, AGameInAPrefixOfItsOwnRunsItsProgramsThere) {
  const Scratch scratch;
  // A bottle (its registry and drive_c), a Lutris prefix with the game
  // outside drive_c, and look-alikes that are no prefix.
  scratch.file("bottles/Games/system.reg");
  fs::create_directories(scratch.path("bottles/Games/drive_c/Games/Ashen Vale/bin"));
  scratch.file("lutris/ashen/system.reg");
  fs::create_directories(scratch.path("lutris/ashen/drive_c"));
  fs::create_directories(scratch.path("lutris/ashen/game"));
  fs::create_directories(scratch.path("no-registry/drive_c/game"));
  scratch.file("no-drive/system.reg");
  fs::create_directories(scratch.path("no-drive/game"));
  // Here system.reg is a folder, and below drive_c is a file: the right names with the wrong kind
  // must not make a prefix.
  fs::create_directories(scratch.path("registry-folder/system.reg"));
  fs::create_directories(scratch.path("registry-folder/drive_c/game"));
  scratch.file("drive-file/system.reg");
  scratch.file("drive-file/drive_c");
  fs::create_directories(scratch.path("plain/game"));
  const std::string bottle = scratch.path("bottles/Games");
  const std::string lutris = scratch.path("lutris/ashen");

  struct Case {
    std::string path;
    std::optional<std::string> prefix;
  };
  // The search goes up from the path to a folder that holds both a system.reg file and a drive_c
  // folder. From lutris/ashen/game it takes one step up, and the path need not lie inside drive_c.
  // The prefix folder itself counts, the last part of the path may be missing, and relative or
  // empty paths give nullopt.
  const Case cases[] = {
      {scratch.path("bottles/Games/drive_c/Games/Ashen Vale"), bottle},
      {scratch.path("bottles/Games/drive_c/Games/Ashen Vale/bin/Game.exe"), bottle},  // a file, not yet there
      {bottle, bottle},
      {scratch.path("lutris/ashen/game"), lutris},
      {scratch.path("no-registry/drive_c/game"), std::nullopt},
      {scratch.path("no-drive/game"), std::nullopt},
      {scratch.path("registry-folder/drive_c/game"), std::nullopt},
      {scratch.path("drive-file/x"), std::nullopt},
      {scratch.path("plain/game"), std::nullopt},
      {"relative/drive_c/game", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(enclosing_wine_prefix(c.path), c.prefix);
  }

  // Wine takes the game's prefix; the installer's own stays for a game in no
  // prefix (or in the installer's own), and for Proton, whose compat folder
  // a player's prefix is not.
  const std::string own = scratch.path("own");
  // The installer's prefix is made complete here, so a game in it really is enclosed by a prefix,
  // and the false game_prefix below comes from that prefix being the installer's own.
  scratch.file("own/system.reg");
  fs::create_directories(own + "/drive_c/game");
  const WineSetup wine{"/usr/bin/wine", own};
  struct ChoiceCase {
    // Shown in the trace of a failure, since two rows can differ in the setup alone.
    const char* name;
    WineSetup setup;
    std::optional<std::string> game;
    std::string prefix;
    bool game_prefix;
  };
  const ChoiceCase choices[] = {
      {"a game in a bottle", wine, scratch.path("bottles/Games/drive_c/Games/Ashen Vale"), bottle, true},
      {"a game beside a Lutris prefix's drive", wine, scratch.path("lutris/ashen/game"), lutris, true},
      {"a game in no prefix", wine, scratch.path("plain/game"), own, false},
      {"no game", wine, std::nullopt, own, false},
      {"a game in the installer's prefix", wine, own + "/drive_c/game", own, false},
      {"Proton", WineSetup{"/p/proton", "/c/pfx", std::nullopt, ProtonRun{"/c", "/s", std::nullopt}},
       scratch.path("bottles/Games/drive_c/Games/Ashen Vale"), "/c/pfx", false},
  };
  for (const ChoiceCase& c : choices) {
    SCOPED_TRACE(c.name);
    // value() throws if the result is an error, so an unexpected refusal fails the test instead of
    // being compared.
    const WineSetup chosen = with_game_prefix(c.setup, c.game).value();
    EXPECT_EQ(chosen.prefix, c.prefix);
    EXPECT_EQ(chosen.game_prefix, c.game_prefix);
  }
  // The command then runs in the chosen prefix.
  const WineCommand command =
      wine_command(with_game_prefix(wine, scratch.path("lutris/ashen/game")).value(), "/e/engine.exe", {});
  // Stops the test before the index below could reach past the end. The prefix comes second, after
  // the WINEDEBUG setting.
  ASSERT_GE(command.arguments.size(), 2U);
  EXPECT_EQ(command.arguments[1].text, "WINEPREFIX=" + lutris);
}

// The prefix is chosen in a fixed order: the one that encloses the game, then the one the store
// names, then the installer's own. A store's answer counts only if it is an absolute path to a
// prefix that has been made; any other answer falls back without an error.
TEST(Wine, AGameInNoPrefixRunsInThePrefixItsStoreNames) {
  const Scratch scratch;
  const std::string own = scratch.path("own");
  scratch.file("own/system.reg");
  fs::create_directories(own + "/drive_c");
  const std::string lutris = scratch.path("prefixes/ashen");
  scratch.file("prefixes/ashen/system.reg");
  fs::create_directories(lutris + "/drive_c");
  scratch.file("unmade/drive_c/x");  // no registry yet: Lutris has not made it
  const std::string bottle = scratch.path("bottles/Games");
  scratch.file("bottles/Games/system.reg");
  fs::create_directories(bottle + "/drive_c/Games/Ashen Vale");
  fs::create_directories(scratch.path("Games/ashen"));
  const std::string game = scratch.path("Games/ashen");

  const WineSetup wine{"/usr/bin/wine", own};
  // The ProtonRun is what sets this setup apart from plain Wine: with it, the prefix stays the
  // compat folder's whatever the store says.
  const WineSetup proton{"/p/proton", "/c/pfx", std::nullopt, ProtonRun{"/c", "/s", std::nullopt}};
  // Makes a store that gives the same answer for every game. The answer is captured by value
  // because the lookup is kept in the table after this call has ended.
  const auto names = [](std::optional<std::string> prefix) {
    return StorePrefixLookup([prefix](std::string_view) { return prefix; });
  };
  struct Case {
    const char* name;
    WineSetup setup;
    std::string game;
    // A default-made lookup is empty and stands for having no store to ask.
    StorePrefixLookup store;
    std::string prefix;
    bool game_prefix;
  };
  const Case cases[] = {
      {"the store's prefix", wine, game, names(lutris), lutris, true},
      // Its files and its registry's drive paths are the enclosing prefix's.
      {"the enclosing prefix before the store's", wine, bottle + "/drive_c/Games/Ashen Vale", names(lutris), bottle,
       true},
      {"a store naming none", wine, game, names(std::nullopt), own, false},
      {"no lookup", wine, game, StorePrefixLookup{}, own, false},
      {"a prefix not made", wine, game, names(scratch.path("unmade")), own, false},
      {"a prefix not there", wine, game, names(scratch.path("nowhere")), own, false},
      {"a relative prefix", wine, game, names("prefixes/ashen"), own, false},
      {"the installer's own prefix", wine, game, names(own), own, false},
      {"Proton keeps its compat folder", proton, game, names(lutris), "/c/pfx", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the store lookup is given in the braces; the lookup for a prefix's own Wine is left at
    // its default.
    const WineSetup chosen = with_game_prefix(c.setup, c.game, {c.store}).value();
    EXPECT_EQ(chosen.prefix, c.prefix);
    EXPECT_EQ(chosen.game_prefix, c.game_prefix);
  }
  // The lookup is asked about the game's own path.
  std::string asked;
  (void)with_game_prefix(wine, game + "/Game.exe", {[&asked](std::string_view path) {
                           // The assignment copies the text, so it can still be compared after the
                           // call, when the view may no longer be valid.
                           asked = path;
                           return std::optional<std::string>();
                         }});
  // The path arrives as it was given, with the file name, not cut down to the game's folder.
  EXPECT_EQ(asked, game + "/Game.exe");
}

// Once a player's prefix is chosen, the second lookup may name the Wine that belongs to it. It has
// three kinds of answer: a program, nothing, which keeps the setup's Wine, or an error text, which
// becomes the result of the whole call.
TEST(Wine, AStoresOwnWineForThePlayersPrefixRunsInIt) {
  const Scratch scratch;
  // Nothing is created there: the path is only compared as text.
  const std::string own = scratch.path("own");
  const std::string bottle = scratch.path("bottles/Games");
  scratch.file("bottles/Games/system.reg");
  fs::create_directories(bottle + "/drive_c/Games/Ashen");
  const std::string game = bottle + "/drive_c/Games/Ashen";
  const std::string runner = scratch.file("runners/soda-7.0-9/bin/wine");
  // A folder where the program should be, for the row that checks that existing is not enough.
  fs::create_directories(scratch.path("runners/folder/bin/wine"));
  fs::create_directories(scratch.path("Games/plain"));
  const WineSetup wine{"/usr/bin/wine", own};
  const auto keeps = [](std::optional<std::string> program) {
    return PrefixWineLookup([program](std::string_view) { return program; });
  };
  struct Case {
    const char* name;
    std::string game;
    PrefixWineLookup prefix_wine;
    std::string wine;
    std::string prefix;
  };
  // A named runner is taken only if it is an absolute path to an existing file. In the other
  // bottle rows the Wine falls back to the setup's while the prefix stays the bottle, so the two
  // choices are independent.
  const Case cases[] = {
      {"the bottle's runner", game, keeps(runner), runner, bottle},
      {"no runner named", game, keeps(std::nullopt), "/usr/bin/wine", bottle},
      {"no lookup", game, PrefixWineLookup{}, "/usr/bin/wine", bottle},
      {"a runner not there", game, keeps(scratch.path("runners/gone/bin/wine")), "/usr/bin/wine", bottle},
      {"a runner that is a folder", game, keeps(scratch.path("runners/folder/bin/wine")), "/usr/bin/wine", bottle},
      {"a relative runner", game, keeps("runners/soda-7.0-9/bin/wine"), "/usr/bin/wine", bottle},
      // The installer's own prefix keeps the setup's Wine.
      {"a game in no prefix", scratch.path("Games/plain"), keeps(runner), "/usr/bin/wine", own},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WineSetup chosen = with_game_prefix(wine, c.game, {StorePrefixLookup{}, c.prefix_wine}).value();
    EXPECT_EQ(chosen.wine, c.wine);
    EXPECT_EQ(chosen.prefix, c.prefix);
  }
  // The lookup is asked about the chosen prefix.
  std::string asked;
  (void)with_game_prefix(wine, game, {StorePrefixLookup{}, [&asked](std::string_view prefix) {
                                        asked = prefix;
                                        return std::optional<std::string>();
                                      }});
  // It gets the prefix and not the game's path, unlike the store lookup in the test before.
  EXPECT_EQ(asked, bottle);
  // A Wine the store names but that is missing: its text, no other Wine.
  const auto missing = with_game_prefix(wine, game, {StorePrefixLookup{}, [](std::string_view) -> PrefixWine {
                                                       return std::unexpected(std::string("no such Wine"));
                                                     }});
  // The result must be known to hold an error before the error is read.
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "no such Wine");
  // Outside a player's prefix the store is not asked.
  EXPECT_TRUE(
      with_game_prefix(wine, scratch.path("Games/plain"),
                       {StorePrefixLookup{},
                        [](std::string_view) -> PrefixWine { return std::unexpected(std::string("no such Wine")); }})
          .has_value());
}

TEST(Wine, TheCommandSetsWinesSettingsForThatChildOnly) {
  const platform::ProgramArgument arguments[] = {{"/S"}, {"/JOB=Z:\\tmp\\j"}, {"_?=Z:\\g\\.RUSIK", true}};
  const WineCommand command = wine_command(WineSetup{"/usr/bin/wine", "/p"}, "/e/engine.exe", arguments);
  // Running through env puts the settings into the child's environment and leaves the installer's
  // own untouched.
  EXPECT_EQ(command.program, "/usr/bin/env");
  std::vector<std::string> texts;
  for (const auto& argument : command.arguments) texts.push_back(argument.text);
  // The order matters to env: it takes leading NAME=value arguments as settings and the first one
  // without an equals sign as the program. So the settings must come before the Wine path, and
  // /JOB=..., which comes after it, reaches the engine as a plain argument.
  EXPECT_EQ(texts, (std::vector<std::string>{"WINEDEBUG=-all", "WINEPREFIX=/p",
                                             "WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d", "/usr/bin/wine",
                                             "/e/engine.exe", "/S", "/JOB=Z:\\tmp\\j", "_?=Z:\\g\\.RUSIK"}));
  // A setup with a locale in place of the player's gives it to that child.
  const WineCommand localized = wine_command(WineSetup{"/usr/bin/wine", "/p", "C.UTF-8"}, "/e/engine.exe", {});
  texts.clear();
  for (const auto& argument : localized.arguments) texts.push_back(argument.text);
  // LC_ALL joins the settings before the Wine path, and it appears only when the setup carries a
  // locale; the list above has none.
  EXPECT_EQ(texts, (std::vector<std::string>{"WINEDEBUG=-all", "WINEPREFIX=/p",
                                             "WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d", "LC_ALL=C.UTF-8",
                                             "/usr/bin/wine", "/e/engine.exe"}));
}

TEST(Wine, WineGetsThePlayersLocaleOnlyWhenItIsGeneratedWithUtf8) {
  // The machine's locales as a stand-in: ru_RU.UTF-8 generated, de_DE in
  // ISO-8859-1, nothing else.
  const LocaleCodeset codeset = [](std::string_view name) -> std::optional<std::string> {
    if (name == "ru_RU.UTF-8") return "UTF-8";
    if (name == "de_DE") return "ISO-8859-1";
    if (name == "C.UTF-8") return "UTF-8";
    // nullopt means that the locale is not generated, which is different from one generated with
    // another codeset.
    return std::nullopt;
  };
  struct Case {
    const char* name;
    // The transparent comparison lets the reader below search with a string_view without building
    // a string first.
    std::map<std::string, std::string, std::less<>> environment;
    std::optional<std::string> expected;
  };
  // Expecting nullopt means that the player's locale stays. The first variable set and not empty
  // decides, in the order LC_ALL, LC_CTYPE, LANG: with LC_ALL=uk_UA.UTF-8 and LANG=ru_RU.UTF-8 the
  // first is looked up, is not generated, and C.UTF-8 is the answer although LANG alone would have
  // been kept.
  const Case cases[] = {
      {"generated", {{"LANG", "ru_RU.UTF-8"}}, std::nullopt},
      {"not generated (a SteamOS player who picked Russian)", {{"LANG", "uk_UA.UTF-8"}}, "C.UTF-8"},
      {"generated but not UTF-8", {{"LANG", "de_DE"}}, "C.UTF-8"},
      {"LC_ALL rules over LANG", {{"LC_ALL", "uk_UA.UTF-8"}, {"LANG", "ru_RU.UTF-8"}}, "C.UTF-8"},
      {"LC_ALL generated", {{"LC_ALL", "ru_RU.UTF-8"}, {"LANG", "uk_UA.UTF-8"}}, std::nullopt},
      {"LC_CTYPE rules over LANG", {{"LC_CTYPE", "uk_UA.UTF-8"}, {"LANG", "ru_RU.UTF-8"}}, "C.UTF-8"},
      {"an empty LC_ALL is unset", {{"LC_ALL", ""}, {"LANG", "ru_RU.UTF-8"}}, std::nullopt},
      {"nothing set: the C locale", {}, "C.UTF-8"},
      {"C.UTF-8 itself", {{"LANG", "C.UTF-8"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reads from the row instead of the real environment, so the outcome does not depend on the
    // locale the tests run under.
    const EnvironmentReader variable = [&](std::string_view name) -> std::optional<std::string> {
      const auto found = c.environment.find(name);
      if (found == c.environment.end()) return std::nullopt;
      return found->second;
    };
    EXPECT_EQ(wine_locale_override(variable, codeset), c.expected);
  }
}

TEST(Wine, TheSystemTellsItsGeneratedLocales) {
  // Every glibc system has C.UTF-8; no system has this one.
  EXPECT_EQ(platform::locale_codeset("C.UTF-8"), "UTF-8");
  EXPECT_EQ(platform::locale_codeset("xx_NOWHERE.UTF-8"), std::nullopt);
}

}  // namespace
}  // namespace installer
