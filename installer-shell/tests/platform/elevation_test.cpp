#include "platform/elevation.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/processes.h"
#include "test_folder.h"

#ifdef _WIN32
#include <windows.h>
#include <sddl.h>

#include "platform/win32/win32.folder_security.h"
#include "platform/win32/win32_handle.h"
#else
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace installer::platform {
namespace {

TEST(CommandLineParameters, SkipsTheProgramTheWaySystemReadsIt) {
  struct Case {
    std::wstring_view line;
    std::wstring_view parameters;
  };
  const Case cases[] = {
      {L"\"C:\\Program Files\\x.exe\" --assets \"a b\"", L"--assets \"a b\""},
      {L"x.exe --mode install", L"--mode install"},
      {L"x.exe\t \t--a", L"--a"},
      // The C runtime reads on to the next blank after the closing quote.
      {L"\"x y.exe\"--a", L""},
      {L"\"x\"y.exe --a \"\"", L"--a \"\""},
      {L"x.exe", L""},
      {L"\"unclosed --a", L""},
      {L"", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(command_line_parameters(c.line), c.parameters) << std::string(c.line.begin(), c.line.end());
  }
}

TEST(FolderAllowsChanges, AFolderOfOurOwnAllowsAndAMissingOneFails) {
  const installer::testing::TestFolder folder("elevation");
  EXPECT_EQ(folder_allows_changes(folder.path()), true);
  EXPECT_FALSE(folder_allows_changes(folder.path() / "missing").has_value());
}

#ifdef _WIN32

// A folder whose security gives the account only what `sddl` grants.
void secure_folder(const std::filesystem::path& folder, const wchar_t* sddl) {
  PSECURITY_DESCRIPTOR security = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &security, nullptr));
  const BOOL set = ::SetFileSecurityW(folder.c_str(), DACL_SECURITY_INFORMATION, security);
  ::LocalFree(security);
  ASSERT_TRUE(set) << ::GetLastError();
}

// The judgement on descriptors as Windows keeps them: every grant and
// denial as written, checked by AccessCheck against this process's token.
// The owner is SYSTEM, which the token is not: an owner's own implicit
// rights (Wine grants an owner more than Windows does) stay out of it.
TEST(SecurityAllowsChanges, JudgesTheDescriptorAgainstTheToken) {
  struct Case {
    const wchar_t* sddl;
    bool allows;
  };
  const Case cases[] = {
      {L"O:SYG:SYD:P(A;OICI;FA;;;WD)", true},
      // "Modify": no delete-child right, but the delete right handed down.
      {L"O:SYG:SYD:P(A;OICI;0x1301bf;;;WD)", true},
      // Read and execute only, as under Program Files for a player.
      {L"O:SYG:SYD:P(A;OICI;0x1200a9;;;WD)", false},
      // Files may be added, but nothing removed.
      {L"O:SYG:SYD:P(A;OICI;0x1200af;;;WD)", false},
      // Everything but adding files, denied ahead of the grant.
      {L"O:SYG:SYD:P(D;OICI;0x2;;;WD)(A;OICI;FA;;;WD)", false},
      {L"O:SYG:SYD:P", false},
  };
  const auto token = process_impersonation_token();
  ASSERT_TRUE(token.has_value()) << token.error();
  const KernelHandle owned(*token);
  for (const Case& c : cases) {
    PSECURITY_DESCRIPTOR security = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(c.sddl, SDDL_REVISION_1, &security, nullptr));
    const auto allows = security_allows_changes(security, owned.get());
    ::LocalFree(security);
    ASSERT_TRUE(allows.has_value()) << allows.error();
    EXPECT_EQ(*allows, c.allows) << ::testing::PrintToString(std::wstring(c.sddl));
  }
}

// A folder's own security read from the file system. Wine keeps a DACL
// set on a folder only as far as Unix mode bits go (deny entries and a
// grant of adding without deleting are lost), so only those cases run here.
TEST(FolderAllowsChanges, ReadsTheFolderSecurity) {
  struct Case {
    const wchar_t* sddl;
    bool allows;
  };
  const Case cases[] = {
      {L"D:P(A;OICI;FA;;;WD)", true},
      {L"D:P(A;OICI;0x1301bf;;;WD)", true},
      {L"D:P(A;OICI;0x1200a9;;;WD)", false},
  };
  for (const Case& c : cases) {
    const installer::testing::TestFolder folder("elevation-acl");
    secure_folder(folder.path(), c.sddl);
    const auto allows = folder_allows_changes(folder.path());
    ASSERT_TRUE(allows.has_value()) << allows.error();
    EXPECT_EQ(*allows, c.allows) << ::testing::PrintToString(std::wstring(c.sddl));
    secure_folder(folder.path(), L"D:P(A;OICI;FA;;;WD)");
  }
}

TEST(Elevation, TheTokenIsAskedWithoutFailing) {
  EXPECT_TRUE(elevation_available());
  // Wine gives every program the same token; only the call is proven here.
  const bool elevated = process_elevated();
  EXPECT_EQ(process_elevated(), elevated);
}

#else

TEST(Elevation, LinuxHasNone) {
  EXPECT_FALSE(elevation_available());
  EXPECT_FALSE(process_elevated());
  EXPECT_EQ(restart_elevated(), std::unexpected(std::string(kElevationUnavailable)));
}

// As an ordinary account (nobody, in a child process when the test runs
// as root): another account's folder is refused, a folder open to all is not.
// Under /tmp, which every account may search, whatever TMPDIR says.
class PublicFolder {
 public:
  PublicFolder() {
    char name[] = "/tmp/installer-elevation-XXXXXX";
    path_ = ::mkdtemp(name);
  }
  PublicFolder(const PublicFolder&) = delete;
  PublicFolder& operator=(const PublicFolder&) = delete;
  ~PublicFolder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

TEST(FolderAllowsChanges, AnOrdinaryAccountIsRefusedAnotherAccountsFolder) {
  const PublicFolder closed;
  const PublicFolder open;
  ASSERT_EQ(::chmod(closed.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(open.path().c_str(), 0777), 0);
  if (::geteuid() != 0) {
    ASSERT_EQ(::chmod(closed.path().c_str(), 0555), 0);
    EXPECT_EQ(folder_allows_changes(closed.path()), false);
    EXPECT_EQ(folder_allows_changes(open.path()), true);
    ASSERT_EQ(::chmod(closed.path().c_str(), 0755), 0);
    return;
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
        ::setresuid(65534, 65534, 65534) != 0) {
      ::_exit(10);
    }
    const auto closed_answer = folder_allows_changes(closed.path());
    const auto open_answer = folder_allows_changes(open.path());
    ::_exit(closed_answer == false && open_answer == true ? 0 : 11);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

#endif

}  // namespace
}  // namespace installer::platform
