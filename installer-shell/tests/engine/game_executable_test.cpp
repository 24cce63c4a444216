/*
 * Tests how the executable text given for a game folder becomes one final path on disk. The checks
 * on text alone come first: which texts are accepted, when two paths are the same and when one
 * lies below another. Then resolve_game_executable runs against real folders, links and long paths
 * made in a TestFolder. Expected paths are taken from platform::final_path, not written out, so
 * they hold wherever the temporary folder lies. Rows that need symbolic links are skipped where
 * the system refuses to make them.
 */
#include "engine/game_executable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "platform/directories.h"
#include "platform/files.h"
#include "platform/temp_files.h"
#include "support/test_folder.h"
#include "text/path_rules.h"

namespace installer {
namespace {

using installer::test_support::TestFolder;
using platform::FileKind;
using platform::path_text;

struct TextCase {
  std::string_view text;
  bool accepted;
};

// The last name must end in ".exe" in any case, with something before it. Both separators split
// the text on every platform, and a trailing one adds only an empty element, so "game.exe/" still
// ends in game.exe. A "." is dropped between names but refused at the start, while "..", a drive
// or a leading separator is refused wherever the table has one.
TEST(ExecutableText, OnlyRelativeExePathsOfPlainNamesAreAccepted) {
  const TextCase cases[] = {
      {"game.exe", true},
      {"Game.EXE", true},
      {"bin\\Game.EXE", true},
      {"bin/Game.exe", true},
      {"bin//x64\\\\game.exe", true},  // empty elements are ignored
      {"bin/./game.exe", true},        // so are inner "." elements
      {"game.exe/", true},
      {"..exe", true},  // stem "."
      {"game..exe", true},
      {"", false},
      {"game", false},
      {".exe", false},
      {"game.exe2", false},
      {"game.ex", false},
      {"game.exe.txt", false},
      {"game.e", false},
      {"..", false},
      {"bin/..", false},
      {"..\\other.exe", false},
      {"bin/../game.exe", false},
      {"bin\\..\\..\\game.exe", false},
      {".\\game.exe", false},
      {"./game.exe", false},
      {"C:\\Games\\x.exe", false},
      {"C:x.exe", false},
      {"c:/x.exe", false},
      {"\\game.exe", false},
      {"/game.exe", false},
      {"\\\\server\\share\\game.exe", false},
      {"\\\\?\\C:\\game.exe", false},
      {"\\\\.\\C:\\game.exe", false},
  };
  for (const auto& [text, accepted] : cases) {
    EXPECT_EQ(executable_elements(text).has_value(), accepted) << text;
  }
}

TEST(ExecutableText, ElementsAreThePlainNames) {
  // Cut at both separators the text gives bin, "", ".", x64 and Game.exe; the empty element and
  // the "." fall out and the case of the names stays.
  EXPECT_EQ(executable_elements("bin//./x64\\Game.exe"), (std::vector<std::string>{"bin", "x64", "Game.exe"}));
}

TEST(PathComparison, ElementsExactlyDriveLettersFolded) {
  // Only Windows paths have drive letters; elsewhere "C:" is a plain name.
  constexpr bool windows = std::filesystem::path::preferred_separator == '\\';
  struct Case {
    std::string_view a;
    std::string_view b;
    // Not a plain constant, since the rows that differ only in the drive letter are the same path
    // on Windows and two paths elsewhere. "/C:/Games" and "/c:/games" differ everywhere because of
    // the G.
    bool same;
  };
  const Case cases[] = {
      {"/games/x/Game.exe", "/games/x/Game.exe", true},
      {"/games/x/Game.exe", "/games/x/game.exe", false},
      {"/games/x/", "/games/x", true},
      {"/games/x", "/games/xy", false},
      {"/games//x", "/games/x", true},
      {"/C:/games", "/c:/games", windows},
      {"/C:/Games", "/c:/games", false},
      {R"(\\?\C:\Games\x.exe)", R"(\\?\c:\Games\x.exe)", windows},
      {R"(\\?\C:\Games\x.exe)", R"(\\?\C:\games\x.exe)", false},
  };
  for (const auto& [a, b, same] : cases) EXPECT_EQ(same_path(a, b), same) << a << " | " << b;
}

// The folder is the first argument, and it does not lie inside itself. "/games/xy/Game.exe" begins
// with the text "/games/x" but has xy as its second name, so a bare prefix check on the text would
// wrongly pass it.
TEST(PathComparison, InsideMeansBelowTheFolder) {
  constexpr bool windows = std::filesystem::path::preferred_separator == '\\';
  EXPECT_TRUE(lies_inside("/games/x", "/games/x/bin/Game.exe"));
  EXPECT_TRUE(lies_inside("/games/x/", "/games/x/Game.exe"));
  EXPECT_FALSE(lies_inside("/games/x", "/games/x"));
  EXPECT_FALSE(lies_inside("/games/x", "/games/xy/Game.exe"));
  EXPECT_FALSE(lies_inside("/games/x", "/games/Game.exe"));
  EXPECT_EQ(lies_inside(R"(\\?\C:\Games)", R"(\\?\c:\Games\x.exe)"), windows);
}

// Writes a path with the platform's own separator: "/games/x" becomes "\games\x" on Windows and
// stays as it is elsewhere.
std::string native(std::string_view generic) { return path_text(platform::to_path(generic).make_preferred()); }

void touch(const std::filesystem::path& file) {
  std::filesystem::create_directories(file.parent_path());
  // The stream is a temporary, so the file is written and closed when this statement ends and the
  // next step finds it complete.
  std::ofstream(file) << "x";
}

TEST(ResolveGameExecutable, EachFailureHasItsText) {
  // The game folder "games/x" is a link to "real/x" where links can be made.
  TestFolder root("executable-texts");
  const auto real = root.path() / "real" / "x";
  touch(real / "bin" / "Game.exe");
  touch(root.path() / "elsewhere" / "other.exe");
  touch(real / "tool.dll");
  std::filesystem::create_directories(real / "dir.exe");
  std::filesystem::create_directories(root.path() / "games");
  // Shared by the three link calls below: the first failure stays in it and skips the rest, and
  // this overload reports the error instead of throwing.
  std::error_code no_links;
  std::filesystem::create_directory_symlink(real, root.path() / "games" / "x", no_links);
  if (!no_links) std::filesystem::create_symlink(root.path() / "elsewhere" / "other.exe", real / "link.exe", no_links);
  // This link stays inside the game folder but ends at a .dll, so lying below the folder is not
  // enough: the final file is judged, not the name asked for.
  if (!no_links) std::filesystem::create_symlink(real / "tool.dll", real / "tool.exe", no_links);
  const bool linked = !no_links;
  // Without links the real folder is used directly, and the rows that need no link keep their
  // expected results.
  const std::string folder = path_text(linked ? root.path() / "games" / "x" : real);
  const std::string gone = path_text(root.path() / "games" / "gone");
  // Taken through the real folder, so a row that goes in through "games/x" passes only if the link
  // is resolved.
  const std::string game = platform::final_path(path_text(real / "bin" / "Game.exe")).value();

  struct Case {
    std::string folder;
    std::string_view executable;
    std::string expected;  // the resolved path, or the error text
    bool ok;
    bool needs_links = false;
  };
  const Case cases[] = {
      {folder, "bin\\Game.exe", game, true},
      {folder, "bin/Game.exe", game, true},
      {folder, "..\\other.exe", std::string(kNoGameExecutable), false},
      {gone, "..\\other.exe", std::string(kNoGameExecutable), false},  // text checked first
      {gone, "bin/Game.exe", std::string(kGameFolderUnavailable), false},
      {folder, "bin/Missing.exe", std::string(kGameExecutableNotFound), false},
      {folder, "link.exe", std::string(kGameExecutableNotInFolder), false, true},
      {folder, "tool.exe", std::string(kGameExecutableNotInFolder), false, true},
      {folder, "dir.exe", std::string(kGameExecutableNotInFolder), false},
  };
  for (const auto& c : cases) {
    if (c.needs_links && !linked) continue;
    const auto resolved = resolve_game_executable(c.folder, c.executable);
    EXPECT_EQ(resolved.has_value(), c.ok) << c.executable;
    // Only the side that is present is read: error() must not be called on a result that holds a
    // value.
    EXPECT_EQ(resolved ? *resolved : resolved.error(), c.expected) << c.executable;
  }
}

// The same rules against the real file system: final paths, links, a
// folder named like the executable.
TEST(ResolveGameExecutable, OnTheFileSystem) {
  TestFolder root("resolve-executable");
  const auto game = root.path() / "game";
  touch(game / "bin" / "Game.EXE");
  std::filesystem::create_directories(game / "Folder.exe");
  touch(root.path() / "outside.exe");
  const std::string folder = path_text(game);
  // The resolved path is a final path, so it is compared with the folder's final path; the folder
  // as written could differ by a link higher up.
  const std::string final_folder = platform::final_path(folder).value();

  const auto found = resolve_game_executable(folder, "bin\\Game.EXE");
  // The message is evaluated only when the assertion fails, so error() is not read on a success,
  // and the test ends here before *found could be used without a value.
  ASSERT_TRUE(found.has_value()) << found.error();
  EXPECT_TRUE(lies_inside(final_folder, *found));
  EXPECT_EQ(file_name_of(*found), "Game.EXE");
  EXPECT_EQ(resolve_game_executable(folder, "Folder.exe").error(), kGameExecutableNotInFolder);
  EXPECT_EQ(resolve_game_executable(folder, "bin/Other.exe").error(), kGameExecutableNotFound);
  EXPECT_EQ(resolve_game_executable(path_text(root.path() / "gone"), "bin/Game.EXE").error(), kGameFolderUnavailable);

  std::error_code no_links;
  std::filesystem::create_symlink(root.path() / "outside.exe", game / "linked.exe", no_links);
  if (!no_links) {
    EXPECT_EQ(resolve_game_executable(folder, "linked.exe").error(), kGameExecutableNotInFolder);
  }
}

// Folders below `folder` made one by one with the platform's own call (which
// takes any length) until the path is exactly `units` UTF-16 units long.
std::string deepen(std::string folder, std::size_t units) {
  const char separator = static_cast<char>(std::filesystem::path::preferred_separator);
  while (windows_path_units(folder) < units) {
    const std::size_t left = units - windows_path_units(folder) - 1;
    // One unit is already set aside for the separator. Cutting 40 only when more than 60 are left
    // keeps the last name from being empty: 61 left becomes 61 - 40 - 1 = 20. From 110 to 248
    // units the names are 40, 40 and 55 long.
    folder += separator + std::string(left > 60 ? 40 : left, 'd');
    EXPECT_TRUE(platform::create_directory(platform::to_path(folder)).has_value()) << folder;
  }
  return folder;
}

// Past MAX_PATH the final paths of Windows keep the \\?\ prefix; a folder
// just short of it comes plain while its executable does not, and both
// still compare element by element.
TEST(ResolveGameExecutable, AtAnyLength) {
  TestFolder root("long-executable");
  const std::string base = platform::final_path(path_text(root.path())).value();
  // Leaves deepen at least ten letters for a name on the way to 120 units: 120 - 109 - 1 = 10.
  ASSERT_LT(windows_path_units(base), 110u);
  // 248 units: the folder fits in the plain form, its executable (13 more)
  // does not. (Wine's final paths stop a few units past MAX_PATH.)
  for (const std::size_t units : {120u, 248u}) {
    SCOPED_TRACE(units);
    const std::string folder = deepen(base, units);
    const std::string bin = folder + static_cast<char>(std::filesystem::path::preferred_separator) + "bin";
    ASSERT_TRUE(platform::create_directory(platform::to_path(bin)).has_value());
    // "\bin" adds 4 units and "\Game.exe" 9, so 120 becomes 133 and 248 becomes 261, just over the
    // 260 of MAX_PATH.
    const std::string exe = bin + static_cast<char>(std::filesystem::path::preferred_separator) + "Game.exe";
    ASSERT_TRUE(platform::write_file(platform::to_path(exe), "MZ").has_value());

    EXPECT_EQ(platform::file_kind(exe), FileKind::regular_file);
    const auto final_exe = platform::final_path(exe);
    ASSERT_TRUE(final_exe.has_value());
    if (kWindowsPaths) {
      EXPECT_FALSE(platform::final_path(folder)->starts_with("\\\\?\\"));
      // Only the longer round goes past the limit, so the prefix must be there at 248 and absent
      // at 120.
      EXPECT_EQ(final_exe->starts_with("\\\\?\\"), units == 248) << *final_exe;
    }
    const auto resolved = resolve_game_executable(folder, "bin\\Game.exe");
    ASSERT_TRUE(resolved.has_value()) << resolved.error();
    EXPECT_EQ(*resolved, *final_exe);
    // The parent must also be found when the resolved path carries the prefix.
    EXPECT_TRUE(containing_folder(*resolved).has_value());
  }
}

TEST(ContainingFolder, IsTheParentWhenThereIsOne) {
  EXPECT_EQ(containing_folder(native("/games/x/Game.exe")), native("/games/x"));
  // A bare name has no folder part, which gives no value rather than an empty text.
  EXPECT_EQ(containing_folder("Game.exe"), std::nullopt);
  EXPECT_EQ(file_name_of(native("/games/x/Game.exe")), "Game.exe");
}

}  // namespace
}  // namespace installer
