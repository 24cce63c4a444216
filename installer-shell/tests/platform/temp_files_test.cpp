#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

#include <cstdlib>
#include <filesystem>

#include "platform/files.h"
#include "platform/temp_files.h"
#include "support/test_folder.h"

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

}  // namespace
}  // namespace installer::platform
