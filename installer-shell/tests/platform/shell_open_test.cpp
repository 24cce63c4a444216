#include "platform/shell_open.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/files.h"
#include "support/test_folder.h"

namespace installer::platform {
namespace {

using installer::test_support::TestFolder;

std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Waits until the file holds a complete line; its text, or "" on timeout.
std::string wait_for_line(const std::filesystem::path& file) {
  for (int i = 0; i < 200; ++i) {
    const std::string text = read_text(file);
    if (text.find('\n') != std::string::npos) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

TEST(ShellOpen, MissingTargetFails) {
  TestFolder folder("shell-open");
  const auto opened = open_with_shell(path_text(folder.path() / "absent" / "nothing.exe"));
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error(), kShellOpenFailed);
}

#ifdef _WIN32

// ShellExecuteW "open" on a program runs it: the probe notes its start.
TEST(ShellOpen, OpensATargetWithItsHandler) {
  TestFolder folder("shell-open");
  const auto program = folder.path() / "probe.exe";
  std::filesystem::copy_file(std::filesystem::current_path() / PROCESS_PROBE, program);
  ASSERT_TRUE(open_with_shell(path_text(program)).has_value());
  EXPECT_FALSE(wait_for_line(path_text(program) + ".started").empty());
  std::this_thread::sleep_for(std::chrono::seconds(5));  // the probe must end before its folder goes
}

#else

// The test runs with private XDG folders whose default handler for web
// addresses and folders is a script that writes its argument to a file.
class RecordedShellOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* record = std::getenv("SHELL_OPEN_RECORD");
    ASSERT_NE(record, nullptr) << "SHELL_OPEN_RECORD is not set";
    record_ = record;
    std::filesystem::remove(record_);
  }
  std::filesystem::path record_;
};

TEST_F(RecordedShellOpen, WebAddressGoesToTheHandlerUnchanged) {
  ASSERT_TRUE(open_with_shell("https://example.com/a?b=c").has_value());
  EXPECT_EQ(wait_for_line(record_), "https://example.com/a?b=c\n");
}

// The folder travels as a file:// address; GIO hands a local file's
// address to a "%u" handler as the plain path again.
TEST_F(RecordedShellOpen, FolderReachesTheFolderHandler) {
  TestFolder folder("shell-open");
  const auto game = folder.path() / "Игра 1";
  std::filesystem::create_directories(game);
  ASSERT_TRUE(open_with_shell(path_text(game)).has_value());
  EXPECT_EQ(wait_for_line(record_), path_text(game) + "\n");
}

TEST_F(RecordedShellOpen, AddressWithoutHandlerFails) {
  const auto opened = open_with_shell("no-such-scheme-for-tests://x");
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error(), kShellOpenFailed);
}

#endif

}  // namespace
}  // namespace installer::platform
