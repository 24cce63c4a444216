#include "text/path_rules.h"

#include <gtest/gtest.h>

namespace installer {
namespace {

struct PathCase {
  const char* path;
  bool absolute;
  bool plain_relative;
  bool drive_or_unc;
};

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
  EXPECT_TRUE(kWindowsPathRules.same_final_path(R"(\\?\D:\Games\X)", R"(\\?\d:\games\x)"));
  EXPECT_FALSE(kWindowsPathRules.same_final_path(R"(\\?\D:\Games\X)", R"(\\?\D:\Games\X\)"));
  EXPECT_FALSE(kWindowsPathRules.same_final_path("\\\\?\\D:\\\xC3\x89", "\\\\?\\D:\\\xC3\xA9"));
}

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
  EXPECT_FALSE(kPosixPathRules.same_final_path("/Games", "/games"));
}

}  // namespace
}  // namespace installer
