/*
 * Checks that open_game_folder hands the shell the final path of an existing folder and answers
 * kFolderUnavailable for anything else. RecordingShell stands in for the system's shell: it
 * collects the opened paths and gives the answer set by the test. Real files, folders and, where
 * the system allows them, symbolic links are made in a TestFolder, so the path checks run against
 * the file system.
 */
#include "kernel/open_game_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/files.h"
#include "platform/shell_open.h"
#include "support/recording_shell.h"
#include "support/test_folder.h"

namespace installer {
namespace {

using installer::test_support::RecordingShell;
using installer::test_support::TestFolder;
using platform::path_text;

TEST(OpenGameFolder, OpensTheFinalPathOfAnExistingFolder) {
  // "games/junction" leads to "real/game" where links can be made.
  TestFolder root("open-folder-final");
  const auto real = root.path() / "real" / "game";
  std::filesystem::create_directories(real);
  std::filesystem::create_directories(root.path() / "games");
  std::ofstream(root.path() / "games" / "file.txt") << "x";
  std::error_code no_links;
  std::filesystem::create_directory_symlink(real, root.path() / "games" / "junction", no_links);
  // Where links cannot be made, the real folder takes the place of the link, and the expectations
  // below hold for both.
  const std::string junction = path_text(no_links ? real : root.path() / "games" / "junction");
  RecordingShell shell;
  EXPECT_TRUE(open_game_folder(junction, shell.services()).has_value());
  // The shell gets the folder the link leads to, not the path that was asked for.
  EXPECT_EQ(shell.opened, std::vector<std::string>{platform::final_path(path_text(real)).value()});
  EXPECT_EQ(open_game_folder(path_text(root.path() / "games" / "file.txt"), shell.services()).error(),
            kFolderUnavailable);
  EXPECT_EQ(open_game_folder(path_text(root.path() / "games" / "deleted"), shell.services()).error(),
            kFolderUnavailable);
  EXPECT_EQ(open_game_folder("", shell.services()).error(), kFolderUnavailable);
  // Still the one path from the first call: the file, the deleted folder and the empty path were
  // refused before reaching the shell.
  EXPECT_EQ(shell.opened.size(), 1u);
  shell.answer = std::unexpected(std::string(platform::kShellOpenFailed));
  EXPECT_EQ(open_game_folder(junction, shell.services()).error(), platform::kShellOpenFailed);
}

TEST(OpenGameFolder, OnTheFileSystem) {
  TestFolder root("open-folder");
  const auto game = root.path() / "game";
  std::filesystem::create_directories(game);
  std::ofstream(root.path() / "file.txt") << "x";
  RecordingShell recording;
  SystemServices services = system_services(nullptr);
  // Only the opening is replaced; the other services stay the system's own.
  services.open_with_shell = recording.services().open_with_shell;

  ASSERT_TRUE(open_game_folder(path_text(game), services).has_value());
  ASSERT_EQ(recording.opened.size(), 1u);
  EXPECT_EQ(recording.opened[0], platform::final_path(path_text(game)));
  EXPECT_EQ(open_game_folder(path_text(root.path() / "file.txt"), services).error(), kFolderUnavailable);
  std::filesystem::remove(game);  // deleted after installation
  EXPECT_EQ(open_game_folder(path_text(game), services).error(), kFolderUnavailable);

  // "…/game\0/../../etc" must not open "…/game".
  std::filesystem::create_directories(game);
  // The length 7 is needed because a string built from the bare literal would end at the NUL. The
  // folder exists again at this point, so its absence cannot be the reason for the refusal.
  EXPECT_EQ(open_game_folder(path_text(game) + std::string("\0/../..", 7), services).error(), kFolderUnavailable);
  EXPECT_EQ(recording.opened.size(), 1u);
  std::filesystem::remove(game);

  std::error_code no_links;
  std::filesystem::create_directories(root.path() / "target");
  std::filesystem::create_directory_symlink(root.path() / "target", root.path() / "link", no_links);
  if (!no_links) {
    ASSERT_TRUE(open_game_folder(path_text(root.path() / "link"), services).has_value());
    EXPECT_EQ(recording.opened.back(), platform::final_path(path_text(root.path() / "target")));
  }
}

}  // namespace
}  // namespace installer
