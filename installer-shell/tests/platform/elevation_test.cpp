#include "platform/elevation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/processes.h"
#include "support/test_folder.h"

#ifdef _WIN32
#include <windows.h>
#include <sddl.h>
#include <shellapi.h>

#include "platform/win32/win32.desktop_shell.h"
#include "platform/win32/win32.folder_security.h"
#include "platform/win32/win32.handle.h"
#else
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace installer::platform {
namespace {

// Command lines as players, shortcuts and other programs write them.
struct CommandLineCase {
  std::wstring_view line;
  std::wstring_view parameters;
};
constexpr CommandLineCase kCommandLines[] = {
    {L"\"C:\\Program Files\\x.exe\" --assets \"a b\"", L"--assets \"a b\""},
    {L"x.exe --mode install", L"--mode install"},
    {L"x.exe\t \t--a", L"--a"},
    // A quoted name ends at its closing quote: the first option may follow at once.
    {L"\"C:\\p\\prog.exe\"--assets C:\\pkg", L"--assets C:\\pkg"},
    {L"\"x y.exe\"--a", L"--a"},
    {L"\"x\"y.exe --a \"\"", L"y.exe --a \"\""},
    // Quotes and backslashes inside an unquoted name are part of it.
    {L"C:\\a\"b\\x.exe --a", L"--a"},
    {L"x.exe --assets \"C:\\pkg\\\\\" --mode install", L"--assets \"C:\\pkg\\\\\" --mode install"},
    {L"x.exe --title \"say \\\"hi\\\"\"", L"--title \"say \\\"hi\\\"\""},
    {L"x.exe --assets C:\\pkg\\", L"--assets C:\\pkg\\"},
    {L"\"x.exe\"   ", L""},
    {L"x.exe", L""},
    {L"\"unclosed --a", L""},
    {L"", L""},
};

TEST(CommandLineParameters, SkipsTheProgramAsTheProgramReadsIt) {
  for (const CommandLineCase& c : kCommandLines) {
    EXPECT_EQ(command_line_parameters(c.line), c.parameters) << std::string(c.line.begin(), c.line.end());
  }
}

TEST(FolderAllowsChanges, AFolderOfOurOwnAllowsAndAMissingOneFails) {
  const installer::test_support::TestFolder folder("elevation");
  EXPECT_EQ(folder_allows_changes(folder.path()), true);
  EXPECT_FALSE(folder_allows_changes(folder.path() / "missing").has_value());
}

#ifdef _WIN32

// The arguments after the program as the system's own parser reads them.
std::vector<std::wstring> arguments_after_program(const std::wstring& line) {
  int count = 0;
  LPWSTR* read = ::CommandLineToArgvW(line.c_str(), &count);
  std::vector<std::wstring> arguments;
  if (read == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.emplace_back(read[i]);
  ::LocalFree(read);
  return arguments;
}

// The elevated copy is started as the quoted program and the parameters
// handed on: it reads the same arguments as the first copy did.
TEST(CommandLineParameters, TheRestartedCopyReadsTheSameArguments) {
  for (const CommandLineCase& c : kCommandLines) {
    if (c.line.empty()) continue;  // the system reads the running program's own name there
    const std::wstring line(c.line);
    const std::wstring restarted = L"\"C:\\p\\prog.exe\" " + std::wstring(command_line_parameters(c.line));
    EXPECT_EQ(arguments_after_program(restarted), arguments_after_program(line))
        << std::string(line.begin(), line.end());
  }
}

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
    const installer::test_support::TestFolder folder("elevation-acl");
    secure_folder(folder.path(), c.sddl);
    const auto allows = folder_allows_changes(folder.path());
    ASSERT_TRUE(allows.has_value()) << allows.error();
    EXPECT_EQ(*allows, c.allows) << ::testing::PrintToString(std::wstring(c.sddl));
    secure_folder(folder.path(), L"D:P(A;OICI;FA;;;WD)");
  }
}

std::string file_text(const std::filesystem::path& path) {
  const auto bytes = read_file(path);
  return bytes ? *bytes : std::string();
}

// The way an elevated run opens things as the player, for real: Wine's
// desktop (explorer) answers IShellWindows and the shell view's
// IShellDispatch2 like Windows' does.
TEST(DesktopShell, StartsAProgramInItsFolder) {
  const installer::test_support::TestFolder folder("elevation-desktop");
  const auto game_folder = folder.path() / "bin";
  std::filesystem::create_directories(game_folder);
  const auto program = game_folder / "Game.exe";
  std::filesystem::copy_file(PROCESS_PROBE, program);
  const auto opened = open_as_desktop_user(program.wstring(), game_folder.wstring());
  ASSERT_TRUE(opened.has_value()) << opened.error();
  const auto note = folder.path() / "bin" / "Game.exe.started";
  for (int i = 0; i < 300 && file_text(note).find('\n') == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const std::string written = file_text(note);
  ASSERT_NE(written.find('\n'), std::string::npos) << "the program did not start";
  EXPECT_TRUE(std::filesystem::equivalent(written.substr(0, written.find('\n')), game_folder)) << written;
  std::this_thread::sleep_for(std::chrono::seconds(5));  // let it end before the folder goes
}

TEST(Elevation, TheTokenIsAskedWithoutFailing) {
  EXPECT_TRUE(elevation_available());
  // Wine gives every program the same token; only the call is proven here.
  const bool elevated = process_elevated();
  EXPECT_EQ(process_elevated(), elevated);
  // The desktop's shell is only taken by an elevated run.
  if (!elevated) {
    EXPECT_EQ(current_desktop_route(), DesktopRoute::direct);
  }
}

TEST(DesktopRoute, AnElevatedRunStartsNothingItselfWithoutADesktopShell) {
  struct Case {
    const char* name;
    DesktopFacts facts;
    DesktopRoute route;
  };
  const Case cases[] = {
      {"not elevated", {false, false, std::nullopt, false}, DesktopRoute::direct},
      {"not elevated, with a desktop", {false, true, false, false}, DesktopRoute::direct},
      {"elevated, the desktop not", {true, true, false, false}, DesktopRoute::through_desktop},
      // The prompt is off: the desktop is elevated too, nothing to lose.
      {"elevated, the desktop too", {true, true, true, false}, DesktopRoute::direct},
      {"elevated, the desktop cannot be asked", {true, true, std::nullopt, false}, DesktopRoute::direct},
      // No shell window, but the desktop's shell answers (Wine's desktop).
      {"elevated, a desktop without a shell window", {true, false, std::nullopt, true}, DesktopRoute::direct},
      // Explorer not running or restarting: whatever started would be elevated.
      {"elevated, no desktop shell at all", {true, false, std::nullopt, false}, DesktopRoute::refused},
  };
  for (const Case& c : cases) EXPECT_EQ(desktop_route(c.facts), c.route) << c.name;
}

#else

TEST(Elevation, LinuxHasNone) {
  EXPECT_FALSE(elevation_available());
  EXPECT_FALSE(process_elevated());
  EXPECT_FALSE(elevation_as_other_account());
  EXPECT_EQ(restart_elevated({}), std::unexpected(std::string(kElevationUnavailable)));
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
