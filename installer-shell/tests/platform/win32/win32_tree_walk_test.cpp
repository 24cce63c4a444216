// The tree walk against links as a player's account can plant them: a
// leftover folder holding links to a folder outside it, to a file outside
// it, and a link in a folder's own place. Wine makes no links of its own,
// so they are made on the Unix side by planted_links_test.sh, which names
// the fixture in PLANTED_LINKS; Wine shows such a link as what it points
// at, which the walk must see through all the same.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/temp_files.h"

namespace installer::platform {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> planted() {
  const char* folder = std::getenv("PLANTED_LINKS");
  if (folder == nullptr || *folder == '\0') return std::nullopt;
  return to_path(folder);
}

bool outside_intact(const fs::path& root) {
  return read_file(root / "outside" / "keep.txt").value_or("") == "keep" &&
         read_file(root / "outside" / "inner" / "keep.txt").value_or("") == "keep";
}

TEST(PlantedLinks, AreListedAsLinksAndNeverGoneInto) {
  const auto root = planted();
  if (!root) GTEST_SKIP() << "no planted links (planted_links_test.sh makes them)";
  const auto tree = list_tree(*root / "leftover");
  ASSERT_TRUE(tree) << tree.error();
  std::vector<std::pair<std::string, TreeEntryKind>> seen;
  for (const TreeEntry& entry : *tree) seen.emplace_back(entry.name, entry.kind);
  const std::vector<std::pair<std::string, TreeEntryKind>> expected = {
      {"f", TreeEntryKind::link},     {"file.txt", TreeEntryKind::file}, {"j", TreeEntryKind::link},
      {"sub", TreeEntryKind::folder}, {"sub/j", TreeEntryKind::link},    {"sub/more.txt", TreeEntryKind::file},
  };
  EXPECT_EQ(seen, expected);
  EXPECT_FALSE(list_tree(*root / "link-in-place")) << "a link in the folder's place is no folder to list";
}

TEST(PlantedLinks, RemovalLeavesWhatTheyPointAt) {
  const auto root = planted();
  if (!root) GTEST_SKIP() << "no planted links (planted_links_test.sh makes them)";
  // Wine shows these links as what they point at, so none can be removed
  // itself through a handle: they stay, and so does their folder; the
  // files beside them go.
  EXPECT_FALSE(remove_folder_tree(*root / "leftover"));
  EXPECT_FALSE(fs::exists(*root / "leftover" / "file.txt"));
  EXPECT_FALSE(fs::exists(*root / "leftover" / "sub" / "more.txt"));
  EXPECT_FALSE(remove_folder_tree(*root / "link-in-place"));
  EXPECT_TRUE(outside_intact(*root));
}

// A job folder's clean-up deletes its own files by name; links planted
// under those names are never followed.
TEST(PlantedLinks, AJobFolderCleanUpLeavesWhatTheyPointAt) {
  const auto root = planted();
  if (!root) GTEST_SKIP() << "no planted links (planted_links_test.sh makes them)";
  const auto identity = folder_identity(*root / "job");
  ASSERT_TRUE(identity.has_value());
  constexpr std::string_view kNames[] = {"request.ini", "result.ini", "progress.log"};
  (void)remove_own_folder(*root / "job", *identity, kNames);
  EXPECT_FALSE(fs::exists(*root / "job" / "request.ini"));
  EXPECT_TRUE(outside_intact(*root));
}

}  // namespace
}  // namespace installer::platform
