#include "text/path_rules.h"

#include <gtest/gtest.h>

namespace installer {
namespace {

// One path and its three separate answers, shared by the Windows and the POSIX tables. A path may
// get no from all three, as \Games does under the Windows rules.
struct PathCase {
  const char* path;
  bool absolute;
  // Relative with no ".." part and no "." at its start; a "." further in, doubled separators and a
  // name of three dots are allowed.
  bool plain_relative;
  // Not the same as absolute: C:Games has a drive but depends on that drive's current folder,
  // while \\?\C:\Games is absolute and yet gets no here.
  bool drive_or_unc;
};

// A server without a share, \\server, is not absolute and has no UNC prefix. In 1:x the digit is
// no drive letter, so the whole is a plain relative name.
TEST(WindowsPathRules, ClassifiesPrefixesAndRoots) {
  const std::vector<PathCase> cases = {
      {R"(C:\Games)", true, false, true},
      {"C:/Games", true, false, true},
      {"c:\\", true, false, true},
      {"C:", false, false, true},
      {"C:Games", false, false, true},
      {R"(\Games)", false, false, false},
      {"/Games", false, false, false},
      {R"(\\server\share)", true, false, true},
      {R"(\\server\share\Games)", true, false, true},
      {"//server/share/Games", true, false, true},
      {R"(\\server)", false, false, false},
      {R"(\\?\C:\Games)", true, false, false},
      {R"(\\?\UNC\server\share\Games)", true, false, false},
      {R"(\\?\Volume{x}\Games)", true, false, false},
      {R"(\\.\PhysicalDrive0)", true, false, false},
      {R"(games\x)", false, true, false},
      {"games/x/./y", false, true, false},
      {"games//x/", false, true, false},
      {"Game.exe", false, true, false},
      {R"(.\Game.exe)", false, false, false},
      {"..", false, false, false},
      {R"(data\..\Game.exe)", false, false, false},
      {"data/..", false, false, false},
      {"...", false, true, false},
      {"1:x", false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(kWindowsPathRules.is_absolute(c.path), c.absolute);
    EXPECT_EQ(kWindowsPathRules.is_plain_relative(c.path), c.plain_relative);
    EXPECT_EQ(kWindowsPathRules.has_drive_or_unc_prefix(c.path), c.drive_or_unc);
  }
}

struct JoinCase {
  const char* base;
  const char* tail;
  const char* joined;
};

// A tail with its own drive or share replaces the base, even the drive-relative E:rel. A tail that
// starts at the root keeps only the base's drive or share: D:\Steam\x with \Games gives D:\Games.
// The bare base D: gets no separator, since D:\Games would mean another folder than D:Games.
// Slashes already written are kept as they are.
TEST(WindowsPathRules, JoinsLikeTheSystem) {
  const std::vector<JoinCase> cases = {
      {R"(D:\Steam)", "steamapps/common", R"(D:\Steam\steamapps/common)"},
      {R"(D:\Steam\)", "steamapps", R"(D:\Steam\steamapps)"},
      {"D:/Steam/", "steamapps", "D:/Steam/steamapps"},
      {"D:", "Games", "D:Games"},
      {"", "Games", "Games"},
      {R"(D:\Steam)", R"(E:\Other)", R"(E:\Other)"},
      {R"(D:\Steam)", "E:rel", "E:rel"},
      {R"(D:\Steam)", R"(\\server\share\x)", R"(\\server\share\x)"},
      {R"(D:\Steam\x)", R"(\Games)", R"(D:\Games)"},
      {R"(\\server\share\x)", R"(\Games)", R"(\\server\share\Games)"},
      {R"(relative\x)", "/Games", "/Games"},
      {R"(\\?\D:\Steam)", "steamapps", R"(\\?\D:\Steam\steamapps)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.tail);
    EXPECT_EQ(kWindowsPathRules.join(c.base, c.tail), c.joined);
  }
}

TEST(WindowsPathRules, ParentsAndFinalPathEquality) {
  const std::vector<std::pair<const char*, std::optional<std::string>>> parents = {
      {R"(D:\Lib\steamapps\common\Game)", R"(D:\Lib\steamapps\common)"},
      {R"(D:\Lib\steamapps\common\Game\)", R"(D:\Lib\steamapps\common)"},
      {R"(D:\Game)", R"(D:\)"},
      {R"(D:\)", std::nullopt},
      {R"(\\server\share\Game)", R"(\\server\share\)"},
      {R"(\\server\share)", std::nullopt},
      {R"(\\?\D:\Lib\x)", R"(\\?\D:\Lib)"},
  };
  for (const auto& [path, parent] : parents) {
    SCOPED_TRACE(path);
    EXPECT_EQ(kWindowsPathRules.parent(path), parent);
  }
  // Case is ignored for ASCII letters, but a closing backslash makes a difference, and É and é,
  // the last pair, are not taken as equal.
  EXPECT_TRUE(kWindowsPathRules.same_final_path(R"(\\?\D:\Games\X)", R"(\\?\d:\games\x)"));
  EXPECT_FALSE(kWindowsPathRules.same_final_path(R"(\\?\D:\Games\X)", R"(\\?\D:\Games\X\)"));
  EXPECT_FALSE(kWindowsPathRules.same_final_path("\\\\?\\D:\\\xC3\x89", "\\\\?\\D:\\\xC3\xA9"));
}

TEST(WindowsLongPaths, VerbatimFormsOfFullPaths) {
  const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
      {R"(C:\Games\X)", R"(\\?\C:\Games\X)"},
      {"c:/Games/X", R"(\\?\c:\Games\X)"},
      {R"(\\server\share\Games)", R"(\\?\UNC\server\share\Games)"},
      {"//server/share/Games", R"(\\?\UNC\server\share\Games)"},
      {R"(\\?\C:\Games)", R"(\\?\C:\Games)"},
      {R"(\\?\UNC\server\share\x)", R"(\\?\UNC\server\share\x)"},
      {R"(\\.\pipe\x)", R"(\\.\pipe\x)"},
      {R"(Games\X)", std::nullopt},
      {R"(\Games\X)", std::nullopt},
      {"C:Games", std::nullopt},
      {R"(\\server)", std::nullopt},
  };
  for (const auto& [path, verbatim] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(windows_verbatim_form(path), verbatim);
  }
}

TEST(WindowsLongPaths, OrdinaryFormsAndWhetherTheyKeepTheirMeaning) {
  struct Case {
    const char* path;
    // Empty when the path has no drive or share form to go back to, as with a volume name or a
    // device.
    std::optional<std::string> ordinary;
    // Must be false wherever ordinary is empty, because the expected shown form below reads
    // ordinary whenever this is true.
    bool keeps_meaning;
  };
  const std::vector<Case> cases = {
      {R"(\\?\C:\Games\X)", R"(C:\Games\X)", true},
      {R"(\\?\C:\)", R"(C:\)", true},
      {R"(\\?\UNC\server\share\Games)", R"(\\server\share\Games)", true},
      {R"(\\?\UNC\server\share)", R"(\\server\share)", true},
      {R"(\\?\UNC\server)", std::nullopt, false},
      {R"(\\?\Volume{0b1e6a32-0000-0000-0000-100000000000}\Games)", std::nullopt, false},
      {R"(\\.\PhysicalDrive0)", std::nullopt, false},
      {R"(C:\Games\X)", R"(C:\Games\X)", true},
      // Names Win32 would change or read as devices in the ordinary form.
      {R"(\\?\C:\Games\X.)", R"(C:\Games\X.)", false},
      {R"(\\?\C:\Games\X \y)", R"(C:\Games\X \y)", false},
      {R"(\\?\C:\Games\..\y)", R"(C:\Games\..\y)", false},
      {R"(\\?\C:\Games\.\y)", R"(C:\Games\.\y)", false},
      {R"(\\?\C:\Games\a/b)", R"(C:\Games\a/b)", false},
      {R"(\\?\C:\Games\\y)", R"(C:\Games\\y)", false},
      {R"(\\?\C:\Games\CON)", R"(C:\Games\CON)", false},
      {R"(\\?\C:\Games\nul.txt)", R"(C:\Games\nul.txt)", false},
      {R"(\\?\C:\Games\Com1\x)", R"(C:\Games\Com1\x)", false},
      {"\\\\?\\C:\\Games\\LPT\xC2\xB9", "C:\\Games\\LPT\xC2\xB9", false},
      {R"(\\?\C:\Games\CONFIG\COM10\console.txt)", R"(C:\Games\CONFIG\COM10\console.txt)", true},
      {R"(\\?\C:\Games\.hidden\x.y)", R"(C:\Games\.hidden\x.y)", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(windows_ordinary_form(c.path), c.ordinary);
    if (c.ordinary) {
      EXPECT_EQ(windows_keeps_its_meaning(*c.ordinary), c.keeps_meaning);
    }
    // The ordinary form is shown only if it still names the same file. \\?\C:\Games\X. stays as it
    // is, because Win32 would drop the final dot; COM10 and CONFIG are no device names, so their
    // path is shortened.
    const std::string shown = c.keeps_meaning ? *c.ordinary : std::string(c.path);
    EXPECT_EQ(windows_shown_form(c.path), shown);
  }
}

TEST(WindowsLongPaths, LimitsCountUtf16UnitsAndTheClosingNul) {
  // "C:\" + name: 3 + n units; "\\?\" adds 4.
  const auto path_of = [](std::size_t units, std::string_view unit) {
    std::string path = R"(C:\)";
    // Counts from 3 because "C:\" is already there; the total is right only if the repeated
    // character is one UTF-16 unit. For 259 it adds 256 of them.
    for (std::size_t i = 3; i < units; ++i) path += unit;
    return path;
  };
  EXPECT_EQ(windows_path_units(path_of(259, "a")), 259u);
  EXPECT_EQ(windows_path_units(path_of(259, "\xD0\xAF")), 259u);  // Я: 2 bytes, 1 unit
  EXPECT_EQ(windows_path_units("C:\\\xF0\x9F\x8E\xAE"), 5u);      // 🎮: 4 bytes, 2 units
  EXPECT_FALSE(windows_needs_verbatim_form(path_of(247, "\xD0\xAF")));
  EXPECT_TRUE(windows_needs_verbatim_form(path_of(248, "\xD0\xAF")));
  EXPECT_TRUE(windows_needs_verbatim_form(path_of(400, "a")));
  // Shown plain up to 259 units (MAX_PATH with its NUL), never beyond.
  EXPECT_EQ(windows_shown_form("\\\\?\\" + path_of(259, "\xD0\xAF")), path_of(259, "\xD0\xAF"));
  // One unit more than the longest path shown plain, so the prefix stays.
  EXPECT_EQ(windows_shown_form("\\\\?\\" + path_of(260, "\xD0\xAF")), "\\\\?\\" + path_of(260, "\xD0\xAF"));
  // "\\s\h\" is 6 units.
  EXPECT_EQ(windows_shown_form(R"(\\?\UNC\s\h\)" + std::string(254, 'x')), R"(\\?\UNC\s\h\)" + std::string(254, 'x'));
  EXPECT_EQ(windows_shown_form(R"(\\?\UNC\s\h\)" + std::string(253, 'x')), R"(\\s\h\)" + std::string(253, 'x'));
}

// Backslash and colon are ordinary characters here, so C:\Games is a plain relative name. Only a
// leading slash makes a path absolute, and the prefix answer is the same as the absolute one in
// each row.
TEST(PosixPathRules, ClassifyJoinAndCompare) {
  const std::vector<PathCase> cases = {
      {"/games", true, false, true},   {"games/x", false, true, false},     {"./x", false, false, false},
      {"a/../b", false, false, false}, {R"(C:\Games)", false, true, false}, {"a/./b", false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(kPosixPathRules.is_absolute(c.path), c.absolute);
    EXPECT_EQ(kPosixPathRules.is_plain_relative(c.path), c.plain_relative);
    EXPECT_EQ(kPosixPathRules.has_drive_or_unc_prefix(c.path), c.drive_or_unc);
  }
  EXPECT_EQ(kPosixPathRules.join("/steam", "steamapps/common"), "/steam/steamapps/common");
  EXPECT_EQ(kPosixPathRules.join("/steam/", "x"), "/steam/x");
  EXPECT_EQ(kPosixPathRules.join("/steam", "/other"), "/other");
  EXPECT_EQ(kPosixPathRules.parent("/lib/steamapps/common/Game"), "/lib/steamapps/common");
  EXPECT_EQ(kPosixPathRules.parent("/game"), "/");
  EXPECT_EQ(kPosixPathRules.parent("/"), std::nullopt);
  // Unlike the Windows rules, case matters here.
  EXPECT_FALSE(kPosixPathRules.same_final_path("/Games", "/games"));
}

}  // namespace
}  // namespace installer
