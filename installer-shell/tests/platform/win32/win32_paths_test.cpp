// Paths past MAX_PATH through the real file calls, the plain form of final
// paths, and which reparse points count as links.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/directories.h"
#include "platform/files.h"
#include "platform/temp_files.h"
#include "platform/win32/win32.file_kind.h"
#include "platform/win32/win32.paths.h"
#include "support/test_folder.h"
#include "text/path_rules.h"

namespace installer::platform {
namespace {

using installer::test_support::TestFolder;

// Wine's GetFinalPathNameByHandleW reads the name into a buffer of
// MAX_PATH characters and fails beyond it, whatever the caller's buffer.
bool under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A chain of folders under `root` whose innermost path is at least
// `length` UTF-16 units long; every level is made with the shell's own
// call and removed again at the end.
class DeepFolder {
 public:
  DeepFolder(const std::string& root, std::size_t length) {
    std::string path = root;
    int level = 0;
    while (windows_path_units(path) < length) {
      path += "\\" + std::string(40, static_cast<char>('a' + level % 26)) + "-уровень";
      ++level;
      EXPECT_TRUE(platform::create_directory(to_path(path)).has_value()) << path;
      levels_.push_back(path);
    }
  }
  DeepFolder(const DeepFolder&) = delete;
  DeepFolder& operator=(const DeepFolder&) = delete;
  ~DeepFolder() {
    for (const std::string& file : files_) (void)delete_file(to_path(file));
    for (auto it = levels_.rbegin(); it != levels_.rend(); ++it) (void)remove_empty_directory(to_path(*it));
  }
  const std::string& path() const { return levels_.back(); }
  std::string file(const std::string& name, std::string_view bytes) {
    const std::string path = this->path() + "\\" + name;
    EXPECT_TRUE(write_file(to_path(path), bytes).has_value()) << path;
    files_.push_back(path);
    return path;
  }

 private:
  std::vector<std::string> levels_;
  std::vector<std::string> files_;
};

TEST(Win32LongPaths, EveryFileCallWorksPastMaxPath) {
  TestFolder root("long-paths");
  const std::string base = path_text(root.path());
  DeepFolder deep(base, 300);
  ASSERT_GE(windows_path_units(deep.path()), 300u);
  const std::string file = deep.file("Game.exe", "MZ");

  EXPECT_EQ(read_file(to_path(file)), std::string("MZ"));
  EXPECT_EQ(file_kind(deep.path()), FileKind::directory);
  EXPECT_EQ(file_kind(file), FileKind::regular_file);
  const auto listed = list_directory(deep.path());
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].name, "Game.exe");
  EXPECT_EQ(file_kind((*listed)[0].path), FileKind::regular_file);

  // Too long for the plain form: the final path keeps the \\?\ prefix and
  // is itself usable by every call.
  const auto final_file = final_path(file);
  if (under_wine()) {
    EXPECT_EQ(final_file, std::nullopt) << "Wine's final paths now go past MAX_PATH: check them here";
    return;
  }
  ASSERT_TRUE(final_file.has_value());
  EXPECT_TRUE(final_file->starts_with("\\\\?\\")) << *final_file;
  EXPECT_TRUE(final_file->ends_with("\\Game.exe"));
  EXPECT_EQ(read_file(to_path(*final_file)), std::string("MZ"));
  EXPECT_EQ(final_path(*final_file), final_file);

  // Short paths go as they are; long ones get the prefix on their full path.
  EXPECT_TRUE(call_path(std::string_view("short.txt")) == L"short.txt");
  EXPECT_TRUE(call_path(to_path(file)) == L"\\\\?\\" + to_path(file).native());
}

TEST(Win32LongPaths, FinalPathsThatFitComePlain) {
  TestFolder root("plain-final");
  const std::string base = path_text(root.path());
  const auto final_root = final_path(base);
  ASSERT_TRUE(final_root.has_value());
  EXPECT_FALSE(final_root->starts_with("\\\\?\\")) << *final_root;
  EXPECT_EQ(final_path(*final_root), final_root);

  // Just under and just over MAX_PATH (259 units plain is the longest that fits).
  const std::size_t base_units = windows_path_units(*final_root);
  ASSERT_LT(base_units + 2, 259u);
  for (const std::size_t units : {259u, 260u}) {
    SCOPED_TRACE(units);
    // A file in the root whose name makes the plain final path `units` long.
    const std::string name(units - base_units - 1, 'n');
    const std::string file = *final_root + "\\" + name;
    ASSERT_TRUE(write_file(to_path(file), "x").has_value());
    const auto final_file = final_path(file);
    ASSERT_TRUE(final_file.has_value());
    if (units < kWindowsPathLimit) {
      EXPECT_EQ(*final_file, file);
    } else {
      EXPECT_EQ(*final_file, "\\\\?\\" + file);
    }
    EXPECT_TRUE(delete_file(to_path(file)).has_value());
  }
}

TEST(Win32LongPaths, PlainFormsAreCheckedAgainstTheSystemsOwnReading) {
  EXPECT_EQ(shown_path(L"\\\\?\\C:\\Games\\X"), "C:\\Games\\X");
  EXPECT_EQ(shown_path(L"\\\\?\\UNC\\server\\share\\X"), "\\\\server\\share\\X");
  // A trailing dot or a device name would mean another file in plain form.
  EXPECT_EQ(shown_path(L"\\\\?\\C:\\Games\\X."), "\\\\?\\C:\\Games\\X.");
  EXPECT_EQ(shown_path(L"\\\\?\\C:\\Games\\aux.txt"), "\\\\?\\C:\\Games\\aux.txt");
  EXPECT_EQ(shown_path(L"\\\\?\\Volume{0b1e6a32-0000-0000-0000-100000000000}\\X"),
            "\\\\?\\Volume{0b1e6a32-0000-0000-0000-100000000000}\\X");
}

TEST(Win32FileKind, OnlySymbolicLinksAndMountPointsAreLinks) {
  struct Case {
    DWORD attributes;
    DWORD tag;
    FileKind kind;
  };
  constexpr DWORD kDirectory = FILE_ATTRIBUTE_DIRECTORY;
  constexpr DWORD kReparse = FILE_ATTRIBUTE_REPARSE_POINT;
  // Tags of cloud files, deduplication, WIM and compressed-file backings.
  constexpr DWORD kCloud = 0x9000001AL;        // IO_REPARSE_TAG_CLOUD
  constexpr DWORD kCloudFolder = 0x9000A01AL;  // IO_REPARSE_TAG_CLOUD_A (a folder's)
  constexpr DWORD kDedup = 0x80000013L;        // IO_REPARSE_TAG_DEDUP
  constexpr DWORD kWof = 0x80000017L;          // IO_REPARSE_TAG_WOF
  const std::vector<Case> cases = {
      {FILE_ATTRIBUTE_NORMAL, 0, FileKind::regular_file},
      {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, 0, FileKind::regular_file},
      {kDirectory, 0, FileKind::directory},
      {kReparse, IO_REPARSE_TAG_SYMLINK, FileKind::other},
      {kReparse | kDirectory, IO_REPARSE_TAG_SYMLINK, FileKind::other},
      {kReparse | kDirectory, IO_REPARSE_TAG_MOUNT_POINT, FileKind::other},
      {kReparse | FILE_ATTRIBUTE_OFFLINE, kCloud, FileKind::regular_file},
      {kReparse | kDirectory, kCloudFolder, FileKind::directory},
      {kReparse, kDedup, FileKind::regular_file},
      {kReparse, kWof, FileKind::regular_file},
      {kReparse, IO_REPARSE_TAG_APPEXECLINK, FileKind::regular_file},
      // The tag counts only on a reparse point.
      {FILE_ATTRIBUTE_NORMAL, IO_REPARSE_TAG_SYMLINK, FileKind::regular_file},
      {kDirectory, IO_REPARSE_TAG_MOUNT_POINT, FileKind::directory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.attributes << " " << c.tag);
    EXPECT_EQ(file_kind_of(c.attributes, c.tag), c.kind);
  }
}

// Links to a file and to a folder are followed to what they point at; a
// dangling one has no kind. Wine makes no symbolic links of its own (its
// CreateSymbolicLinkW does nothing), so there the links are the Unix side's,
// made by the build, which Wine follows.
TEST(Win32FileKind, LinksAreFollowedToWhatTheyPointAt) {
  TestFolder root("file-kind");
  std::wstring base = root.path().native();
  ASSERT_TRUE(write_file(root.path() / L"target.txt", "x").has_value());
  ASSERT_TRUE(platform::create_directory(root.path() / L"folder").has_value());
  const bool made = CreateSymbolicLinkW((base + L"\\file-link").c_str(), (base + L"\\target.txt").c_str(), 0) &&
                    CreateSymbolicLinkW((base + L"\\folder-link").c_str(), (base + L"\\folder").c_str(),
                                        SYMBOLIC_LINK_FLAG_DIRECTORY) &&
                    CreateSymbolicLinkW((base + L"\\dangling").c_str(), (base + L"\\nothing").c_str(), 0) &&
                    GetFileAttributesW((base + L"\\file-link").c_str()) != INVALID_FILE_ATTRIBUTES;
  if (!made) {
#ifdef UNIX_SIDE_LINKS
    // Made beside the build on the Unix side; a moved build has none.
    if (GetFileAttributesW(to_path(UNIX_SIDE_LINKS).c_str()) == INVALID_FILE_ATTRIBUTES) {
      GTEST_SKIP() << "no symbolic links here, and no Unix-side links beside the build";
    }
    base = to_path(UNIX_SIDE_LINKS).native();
#else
    GTEST_SKIP() << "no symbolic links here (error " << GetLastError() << ")";
#endif
  }
  EXPECT_EQ(file_kind(path_text(base + L"\\file-link")), FileKind::regular_file);
  EXPECT_EQ(file_kind(path_text(base + L"\\folder-link")), FileKind::directory);
  EXPECT_EQ(file_kind(path_text(base + L"\\dangling")), std::nullopt);
  const auto final_folder = final_path(path_text(base + L"\\folder-link"));
  ASSERT_TRUE(final_folder.has_value());
  EXPECT_TRUE(final_folder->ends_with("\\folder")) << *final_folder;
  if (made) {
    DeleteFileW((base + L"\\file-link").c_str());
    RemoveDirectoryW((base + L"\\folder-link").c_str());
    DeleteFileW((base + L"\\dangling").c_str());
  }
}

}  // namespace
}  // namespace installer::platform
