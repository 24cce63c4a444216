#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>

#include <cstdlib>
#include <filesystem>

#include "platform/files.h"
#include "platform/temp_files.h"
#include "support/test_folder.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace installer::platform {
namespace {

using ScratchFolder = installer::test_support::TestFolder;
namespace fs = std::filesystem;

TEST(TemporaryFolder, IsAnExistingFolder) {
  const auto folder = temporary_folder();
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_TRUE(fs::is_directory(*folder)) << path_text(*folder);
#ifndef _WIN32
  // The test runs with TMPDIR pointed at its own folder.
  const char* tmpdir = std::getenv("TMPDIR");
  ASSERT_NE(tmpdir, nullptr);
  EXPECT_EQ(*folder, fs::path(tmpdir));
#endif
}

TEST(CreateDirectory, CreatesOneLevelAndTellsExistingApart) {
  ScratchFolder base("temp-files-test");
  const fs::path folder = base.path() / to_path("задание 1");
  EXPECT_EQ(platform::create_directory(folder), DirectoryCreation::created);
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(platform::create_directory(folder), DirectoryCreation::already_exists);

  write_file(base.path() / "plain-file", "x").value();
  EXPECT_EQ(platform::create_directory(base.path() / "plain-file"), DirectoryCreation::already_exists);

  const auto nested = platform::create_directory(base.path() / "missing" / "child");
  ASSERT_FALSE(nested);
  EXPECT_TRUE(nested.error().find("(os error ") != std::string::npos) << nested.error();
  EXPECT_FALSE(fs::exists(base.path() / "missing"));
}

#ifndef _WIN32
TEST(CreateDirectory, OnlyTheOwnerMayEnter) {
  ScratchFolder base("temp-files-test");
  ASSERT_EQ(platform::create_directory(base.path() / "job"), DirectoryCreation::created);
  EXPECT_EQ(fs::status(base.path() / "job").permissions() & fs::perms::all, fs::perms::owner_all);
}
#endif

// The read-only half means something in the Windows build, where
// DeleteFileW refuses a read-only file until its attribute is cleared; it
// runs under Wine (ctest --preset windows). On POSIX a file's own mode never
// guards its deletion, so there it holds whatever delete_file does, and the
// link case below is the one that can fail, for root too.
TEST(DeleteFile, DeletesReadOnlyFilesAndReportsMissingOnes) {
  ScratchFolder base("temp-files-test");
  const fs::path file = base.path() / "result.ini";
  write_file(file, "x").value();
  fs::permissions(file, fs::perms::owner_read, fs::perm_options::replace);
  EXPECT_TRUE(delete_file(file));
  EXPECT_FALSE(fs::exists(file));

  const auto again = delete_file(file);
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().ends_with("(os error 2)")) << again.error();
}

#ifndef _WIN32
// A link in the job folder's place of a file is removed itself; the file it
// points to stays.
TEST(DeleteFile, RemovesALinkNeverItsTarget) {
  ScratchFolder base("temp-files-test");
  const fs::path target = base.path() / "kept.txt";
  write_file(target, "keep").value();
  const fs::path link = base.path() / "result.ini";
  fs::create_symlink(target, link);
  EXPECT_TRUE(delete_file(link));
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  EXPECT_EQ(read_file(target).value_or(""), "keep");
}
#endif

TEST(RemoveEmptyDirectory, RemovesOnlyEmptyFolders) {
  ScratchFolder base("temp-files-test");
  const fs::path folder = base.path() / "job";
  fs::create_directory(folder);
  write_file(folder / "left.txt", "x").value();
  const auto refused = remove_empty_directory(folder);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(fs::exists(folder / "left.txt"));
  fs::remove(folder / "left.txt");
  EXPECT_TRUE(remove_empty_directory(folder));
  EXPECT_FALSE(fs::exists(folder));
}

// A tree of every kind of entry the walk meets; under `outside`, what links
// in it point at, which must keep all it holds.
struct PlantedTree {
  ScratchFolder base{"tree-walk-test"};
  fs::path tree = base.path() / "tree";
  fs::path outside = base.path() / "outside";

  PlantedTree() {
    fs::create_directories(tree / "a" / "b" / "empty");
    fs::create_directories(outside / "inner");
    write_file(outside / "keep.txt", "keep").value();
    write_file(outside / "inner" / "keep.txt", "keep").value();
    write_file(tree / "top.txt", "x").value();
    write_file(tree / "a" / "b" / to_path("файл.txt"), "x").value();
    const fs::path read_only = tree / "a" / "read-only.txt";
    write_file(read_only, "x").value();
    fs::permissions(read_only, fs::perms::owner_read, fs::perm_options::replace);
#ifndef _WIN32
    fs::create_directory_symlink(outside, tree / "a" / "j");
    fs::create_symlink(outside / "keep.txt", tree / "a" / "b" / "f");
    fs::create_symlink(base.path() / "nothing", tree / "dangling");
#endif
  }
  bool outside_intact() const {
    return read_file(outside / "keep.txt").value_or("") == "keep" &&
           read_file(outside / "inner" / "keep.txt").value_or("") == "keep";
  }
};

TEST(RemoveFolderTree, RemovesEverythingAndNothingALinkPointsAt) {
  PlantedTree planted;
  EXPECT_TRUE(remove_folder_tree(planted.tree));
  EXPECT_FALSE(fs::exists(fs::symlink_status(planted.tree)));
  EXPECT_TRUE(planted.outside_intact());
  // Nothing there is nothing to remove.
  EXPECT_TRUE(remove_folder_tree(planted.tree));
}

TEST(ListTree, NamesEveryEntryAsWhatItIsItself) {
  PlantedTree planted;
  const auto tree = list_tree(planted.tree);
  ASSERT_TRUE(tree) << tree.error();
  std::vector<std::pair<std::string, TreeEntryKind>> seen;
  for (const TreeEntry& entry : *tree) seen.emplace_back(entry.name, entry.kind);
  std::vector<std::pair<std::string, TreeEntryKind>> expected = {
      {"a", TreeEntryKind::folder},
      {"a/b", TreeEntryKind::folder},
      {"a/b/empty", TreeEntryKind::folder},
      {"a/b/файл.txt", TreeEntryKind::file},
      {"a/read-only.txt", TreeEntryKind::file},
      {"top.txt", TreeEntryKind::file},
  };
#ifndef _WIN32
  // Links are named, never gone into: nothing of "outside" is listed.
  expected.insert(expected.end(),
                  {{"a/b/f", TreeEntryKind::link}, {"a/j", TreeEntryKind::link}, {"dangling", TreeEntryKind::link}});
  std::sort(expected.begin(), expected.end());
#endif
  EXPECT_EQ(seen, expected);
  EXPECT_FALSE(list_tree(planted.base.path() / "missing"));
}

#ifndef _WIN32
TEST(RemoveFolderTree, ALinkInTheFolderPlaceIsRemovedItself) {
  PlantedTree planted;
  const fs::path link = planted.base.path() / "link";
  fs::create_directory_symlink(planted.outside, link);
  EXPECT_FALSE(list_tree(link));
  EXPECT_TRUE(remove_folder_tree(link));
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  EXPECT_TRUE(planted.outside_intact());
}

// 1,500 nested folders with 32 descriptors allowed (the usual limit is
// 1,024): the walk holds a few at a time, whatever the depth.
TEST(RemoveFolderTree, AnyDepthWithFewDescriptors) {
  ScratchFolder base("tree-walk-test");
  // Made level by level through descriptors: the whole path is longer
  // than a path may be.
  int folder = open(base.path().c_str(), O_RDONLY | O_DIRECTORY);
  for (int level = 0; level <= 1500 && folder >= 0; ++level) {
    const char* name = level == 0 ? "deep" : "d";
    const int inner = mkdirat(folder, name, 0700) == 0 ? openat(folder, name, O_RDONLY | O_DIRECTORY) : -1;
    close(folder);
    folder = inner;
  }
  ASSERT_GE(folder, 0);
  const int last = openat(folder, "last.txt", O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(last, 0);
  close(last);
  close(folder);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit few = old;
  few.rlim_cur = 32;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
  const auto listed = list_tree(base.path() / "deep");
  const bool removed = remove_folder_tree(base.path() / "deep");
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(listed->size(), 1501U);
  EXPECT_TRUE(removed);
  EXPECT_FALSE(fs::exists(base.path() / "deep"));
}

TEST(OwnedByThisAccount, AnotherUsersFolderIsNot) {
  ScratchFolder base("tree-walk-test");
  fs::create_directory(base.path() / "mine");
  EXPECT_TRUE(owned_by_this_account(base.path() / "mine"));
  EXPECT_FALSE(owned_by_this_account(base.path() / "missing"));
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  fs::create_directory(base.path() / "theirs");
  ASSERT_EQ(chown((base.path() / "theirs").c_str(), 54321, 54321), 0);
  EXPECT_FALSE(owned_by_this_account(base.path() / "theirs"));
}
#endif

#ifndef _WIN32
// A temporary folder others may write to without the sticky bit is never
// used: the account's private runtime folder is, or the run is refused with
// a sentence naming the folder.
TEST(TemporaryFolder, OneOthersMayRenameInIsNotUsed) {
  ScratchFolder base("temp-files-test");
  const std::string saved_tmpdir = std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "";
  const char* saved_runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string runtime_before = saved_runtime != nullptr ? saved_runtime : "";
  struct Case {
    const char* what;
    mode_t mode;
    std::optional<mode_t> runtime_mode;  // none: XDG_RUNTIME_DIR unset
    bool others_own = false;             // the folder belongs to another user
    enum { itself, runtime, refused } answer;
  };
  const Case cases[] = {
      {"shared with the sticky bit, as /tmp is", 01777, 0700, false, Case::itself},
      {"the account's own", 0700, std::nullopt, false, Case::itself},
      {"shared without the sticky bit", 0777, 0700, false, Case::runtime},
      {"shared, no runtime folder", 0777, std::nullopt, false, Case::refused},
      {"shared, a runtime folder others may enter", 0777, 0755, false, Case::refused},
      {"writable by the group", 0775, std::nullopt, false, Case::refused},
      {"another user's", 0755, std::nullopt, true, Case::refused},
  };
  int n = 0;
  for (const Case& c : cases) {
    if (c.others_own && geteuid() != 0) continue;
    const fs::path folder = base.path() / ("tmp-" + std::to_string(n));
    const fs::path runtime = base.path() / ("run-" + std::to_string(n++));
    fs::create_directory(folder);
    ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
    if (c.others_own) {
      ASSERT_EQ(chown(folder.c_str(), 54321, 54321), 0);
    }
    setenv("TMPDIR", folder.c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
    if (c.runtime_mode) {
      fs::create_directory(runtime);
      ASSERT_EQ(chmod(runtime.c_str(), *c.runtime_mode), 0);
      setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    const auto answer = temporary_folder();
    switch (c.answer) {
      case Case::itself:
        EXPECT_EQ(answer, folder) << c.what;
        break;
      case Case::runtime:
        EXPECT_EQ(answer, runtime) << c.what;
        break;
      case Case::refused:
        EXPECT_EQ(answer, std::unexpected(unsafe_temporary_folder_sentence(folder.string()))) << c.what;
        break;
    }
  }
  setenv("TMPDIR", saved_tmpdir.c_str(), 1);
  if (saved_runtime != nullptr) {
    setenv("XDG_RUNTIME_DIR", runtime_before.c_str(), 1);
  } else {
    unsetenv("XDG_RUNTIME_DIR");
  }
}
#endif

}  // namespace
}  // namespace installer::platform
