/*
 * Checks how the executable named in a game's record becomes a final path inside the game's
 * folder. The text is first split into plain name elements or refused; then the folder and the
 * joined path are resolved through a FileQuery, and the result is refused when it leaves the
 * folder, is a directory or ends as a .dll. The text rules are tested alone, the whole resolution
 * against a table of paths, and then once more against real files and links.
 */
#include "launch/game_executable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "../platform/test_folder.h"
#include "platform/files.h"

namespace installer {
namespace {

using installer::testing::TestFolder;
using platform::FileKind;
using platform::path_text;

struct TextCase {
  std::string_view text;
  bool accepted;
};

TEST(ExecutableText, OnlyRelativeExePathsOfPlainNamesAreAccepted) {
  // Text is split at both kinds of slash on every platform. A drive, a leading slash or a ".."
  // element is refused, since joining it could leave the game's folder; "." is dropped between
  // elements but refused in front. The last element needs a stem before ".exe", so "..exe" passes
  // while ".exe" does not.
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
  // The text splits into bin, an empty element, ".", x64 and Game.exe; the empty one and the "."
  // drop out, and letter case is kept.
  EXPECT_EQ(executable_elements("bin//./x64\\Game.exe"), (std::vector<std::string>{"bin", "x64", "Game.exe"}));
}

TEST(PathComparison, ElementsExactlyDriveLettersFolded) {
  // Only Windows paths have drive letters; elsewhere "C:" is a plain name.
  constexpr bool windows = std::filesystem::path::preferred_separator == '\\';
  struct Case {
    std::string_view a;
    std::string_view b;
    bool same;
  };
  // Rows answered with `windows` differ just in the case of the drive letter, so they are equal on
  // Windows and different elsewhere. /C:/Games and /c:/games stay different on both, because the
  // folder name is compared exactly.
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

TEST(PathComparison, InsideMeansBelowTheFolder) {
  constexpr bool windows = std::filesystem::path::preferred_separator == '\\';
  EXPECT_TRUE(lies_inside("/games/x", "/games/x/bin/Game.exe"));
  EXPECT_TRUE(lies_inside("/games/x/", "/games/x/Game.exe"));
  EXPECT_FALSE(lies_inside("/games/x", "/games/x"));
  // As text, /games/x is a prefix of /games/xy, so the check has to compare whole elements: x is
  // not xy.
  EXPECT_FALSE(lies_inside("/games/x", "/games/xy/Game.exe"));
  EXPECT_FALSE(lies_inside("/games/x", "/games/Game.exe"));
  EXPECT_EQ(lies_inside(R"(\\?\C:\Games)", R"(\\?\c:\Games\x.exe)"), windows);
}

// A file system described by a table: path -> (final path, kind).
struct FakeFiles {
  std::map<std::string, std::pair<std::string, FileKind>, std::less<>> entries;
  // Both functions hold a pointer to this object, so it must outlive the query.
  FileQuery query() const {
    return {
        [this](std::string_view path) -> std::optional<std::string> {
          const auto it = entries.find(path);
          if (it == entries.end()) return std::nullopt;
          return it->second.first;
        },
        [this](std::string_view path) -> std::optional<FileKind> {
          // Searches by final path, not by key: /real/x is a directory here, while /games/x has no
          // kind. Code that asked for the kind before resolving the path would get nullopt.
          for (const auto& [key, entry] : entries) {
            if (entry.first == path) return entry.second;
          }
          return std::nullopt;
        },
    };
  }
};

std::string native(std::string_view generic) { return path_text(platform::to_path(generic).make_preferred()); }

// A path as resolve_game_executable joins it: folder, then elements.
std::string joined(std::string_view folder, std::string_view element) {
  // On Windows operator/ puts a backslash between the parts, so the table's keys must be built by
  // the same join or lookups would miss them.
  return path_text(platform::to_path(folder) / platform::to_path(element));
}

TEST(ResolveGameExecutable, EachFailureHasItsText) {
  FakeFiles files;
  // The last three entries resolve but each breaks one rule: link.exe leads out of /real/x,
  // tool.exe ends as a .dll and dir.exe is a directory. They share one error text.
  files.entries = {
      {"/games/x", {"/real/x", FileKind::directory}},
      {joined(joined("/real/x", "bin"), "Game.exe"), {"/real/x/bin/Game.exe", FileKind::regular_file}},
      {joined("/real/x", "link.exe"), {"/elsewhere/other.exe", FileKind::regular_file}},
      {joined("/real/x", "tool.exe"), {"/real/x/tool.dll", FileKind::regular_file}},
      {joined("/real/x", "dir.exe"), {"/real/x/dir.exe", FileKind::directory}},
  };
  struct Case {
    std::string_view folder;
    std::string_view executable;
    std::string expected;  // the resolved path, or the error text
    bool ok;
  };
  const Case cases[] = {
      {"/games/x", "bin\\Game.exe", "/real/x/bin/Game.exe", true},
      {"/games/x", "bin/Game.exe", "/real/x/bin/Game.exe", true},
      {"/games/x", "..\\other.exe", std::string(kNoGameExecutable), false},
      {"/games/gone", "..\\other.exe", std::string(kNoGameExecutable), false},  // text checked first
      {"/games/gone", "bin/Game.exe", std::string(kGameFolderUnavailable), false},
      {"/games/x", "bin/Missing.exe", std::string(kGameExecutableNotFound), false},
      {"/games/x", "link.exe", std::string(kGameExecutableNotInFolder), false},
      {"/games/x", "tool.exe", std::string(kGameExecutableNotInFolder), false},
      {"/games/x", "dir.exe", std::string(kGameExecutableNotInFolder), false},
  };
  for (const auto& c : cases) {
    const auto resolved = resolve_game_executable(c.folder, c.executable, files.query());
    EXPECT_EQ(resolved.has_value(), c.ok) << c.executable;
    // Value and error are both text, so one expected column serves either outcome.
    EXPECT_EQ(resolved ? *resolved : resolved.error(), c.expected) << c.executable;
  }
}

void touch(const std::filesystem::path& file) {
  std::filesystem::create_directories(file.parent_path());
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // next step looks at it.
  std::ofstream(file) << "x";
}

// The same rules against the real file system: final paths, links, a
// folder named like the executable.
TEST(ResolveGameExecutable, OnTheFileSystem) {
  TestFolder root("resolve-executable");
  const auto game = root.path() / "game";
  touch(game / "bin" / "Game.EXE");
  std::filesystem::create_directories(game / "Folder.exe");
  touch(root.path() / "outside.exe");
  const auto files = system_services(nullptr).files;
  const std::string folder = path_text(game);
  // The resolved executable is a final path, and the test folder may itself be reached through a
  // link, so the check below needs the folder's final path too.
  const std::string final_folder = files.final_path(folder).value();

  const auto found = resolve_game_executable(folder, "bin\\Game.EXE", files);
  ASSERT_TRUE(found.has_value()) << found.error();
  EXPECT_TRUE(lies_inside(final_folder, *found));
  EXPECT_EQ(file_name_of(*found), "Game.EXE");
  EXPECT_EQ(resolve_game_executable(folder, "Folder.exe", files).error(), kGameExecutableNotInFolder);
  EXPECT_EQ(resolve_game_executable(folder, "bin/Other.exe", files).error(), kGameExecutableNotFound);
  EXPECT_EQ(resolve_game_executable(path_text(root.path() / "gone"), "bin/Game.EXE", files).error(),
            kGameFolderUnavailable);

  // Creating a link can be refused, for example on Windows without the needed privilege. The error
  // code keeps that from throwing, and the link check is then skipped.
  std::error_code no_links;
  std::filesystem::create_symlink(root.path() / "outside.exe", game / "linked.exe", no_links);
  if (!no_links) {
    EXPECT_EQ(resolve_game_executable(folder, "linked.exe", files).error(), kGameExecutableNotInFolder);
  }
}

TEST(ContainingFolder, IsTheParentWhenThereIsOne) {
  EXPECT_EQ(containing_folder(native("/games/x/Game.exe")), native("/games/x"));
  // A bare name has an empty parent path, which is reported as nullopt rather than as an empty
  // folder.
  EXPECT_EQ(containing_folder("Game.exe"), std::nullopt);
  EXPECT_EQ(file_name_of(native("/games/x/Game.exe")), "Game.exe");
}

}  // namespace
}  // namespace installer
