// The package check of the Windows program started from a console, as cmd
// starts it: the program is a window program and gets no standard streams,
// so its report must reach the console of the program that started it,
// and its status must be the check's.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr wchar_t kProgram[] = L"lumetra-installer.exe";

// Runs the program with the arguments, without handing it any stream, and
// answers its status.
DWORD run_without_streams(const std::wstring& arguments) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring command_line = L"\"" + std::wstring(kProgram) + L"\" " + arguments;
  EXPECT_TRUE(
      CreateProcessW(kProgram, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
      << GetLastError();
  WaitForSingleObject(process.hProcess, 60000);
  DWORD status = STILL_ACTIVE;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return status;
}

// Every character of the console's screen buffer.
std::wstring console_text() {
  HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(screen, &info);
  std::wstring text(static_cast<std::size_t>(info.dwSize.X) * info.dwSize.Y, L' ');
  DWORD read = 0;
  ReadConsoleOutputCharacterW(screen, text.data(), static_cast<DWORD>(text.size()), COORD{0, 0}, &read);
  text.resize(read);
  CloseHandle(screen);

  return text;
}

class FromConsole : public testing::Test {
 protected:
  void SetUp() override {
    FreeConsole();
    ASSERT_TRUE(AllocConsole()) << GetLastError();
  }
  void TearDown() override { FreeConsole(); }
};

TEST_F(FromConsole, CleanSampleReportsOnTheConsoleWithStatusZero) {
  EXPECT_EQ(run_without_streams(L"--check-package " SAMPLE_PACKAGE), 0u);
  EXPECT_NE(console_text().find(L"проблем не найдено"), std::wstring::npos);
}

TEST_F(FromConsole, ProblemsGiveStatusOneAndAFolderThatCannotBeReadTwo) {
  EXPECT_EQ(run_without_streams(L"--check-package " SAMPLE_PACKAGE L" --json --mode install"), 0u);
  EXPECT_EQ(run_without_streams(L"--check-package ."), 1u);  // the program's folder is no package
  EXPECT_NE(console_text().find(L"package.json: файл не читается"), std::wstring::npos);
  EXPECT_EQ(run_without_streams(L"--check-package nowhere"), 2u);
  EXPECT_NE(console_text().find(L"папка пакета не читается: nowhere"), std::wstring::npos);
}

}  // namespace
