// The Windows program started as a user starts it, on a machine without a
// WebView2 runtime (as under Wine): the error dialog, then a failure
// status; and an argument that is not valid UTF-16 ends it before that.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

constexpr wchar_t kProgram[] = L"lumetra-installer.exe";

// A started program whose standard error is read through a pipe.
class Started {
 public:
  explicit Started(std::wstring arguments) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE write = nullptr;
    EXPECT_TRUE(CreatePipe(&read_, &write, &inherit, 0));
    SetHandleInformation(read_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = write;
    std::wstring command_line = L"\"" + std::wstring(kProgram) + L"\" " + arguments;
    EXPECT_TRUE(
        CreateProcessW(kProgram, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process_))
        << GetLastError();
    CloseHandle(write);
  }
  ~Started() {
    if (process_.hProcess != nullptr) {
      TerminateProcess(process_.hProcess, 99);
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
    }
    CloseHandle(read_);
  }

  DWORD id() const { return process_.dwProcessId; }

  // The exit status, or STILL_ACTIVE when it has not ended in time.
  DWORD wait(std::chrono::milliseconds limit) {
    WaitForSingleObject(process_.hProcess, static_cast<DWORD>(limit.count()));
    DWORD status = STILL_ACTIVE;
    GetExitCodeProcess(process_.hProcess, &status);
    return status;
  }

  // Everything written to standard error (after the program has ended).
  std::string error_output() {
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(read_, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    return text;
  }

 private:
  HANDLE read_ = nullptr;
  PROCESS_INFORMATION process_{};
};

// The top-level windows of one process with the given title.
HWND find_window(DWORD process, const std::wstring& title) {
  struct Search {
    DWORD process;
    const std::wstring* title;
    HWND found = nullptr;
  } search{process, &title};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* search = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t text[256]{};
        GetWindowTextW(window, text, 256);
        if (owner == search->process && *search->title == text) {
          search->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND wait_for_window(DWORD process, const std::wstring& title, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (HWND window = find_window(process, title)) return window;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return nullptr;
}

// Every text of the window's controls, one after another.
std::wstring control_texts(HWND window) {
  std::wstring texts;
  EnumChildWindows(
      window,
      [](HWND control, LPARAM data) -> BOOL {
        wchar_t text[2048]{};
        GetWindowTextW(control, text, 2048);
        *reinterpret_cast<std::wstring*>(data) += std::wstring(text) + L"\n";
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texts));
  return texts;
}

std::string without_carriage_returns(std::string text) {
  std::erase(text, '\r');
  return text;
}

TEST(WindowsProgram, AnUnpairedSurrogateEndsItBeforeAnyWindow) {
  // Were the web view host reached, the missing runtime's dialog would keep
  // the program running.
  Started program(L"--game-root C:\\Game\xD800 --assets .");
  ASSERT_EQ(program.wait(std::chrono::seconds(30)), 1u);
  EXPECT_EQ(without_carriage_returns(program.error_output()), "invalid utf-16: lone surrogate found\n");
}

TEST(WindowsProgram, WithoutTheRuntimeItShowsTheErrorDialogAndFails) {
  Started program(L"--assets . --mode install");
  const HWND dialog = wait_for_window(program.id(), L"Ошибка установщика", std::chrono::seconds(60));
  ASSERT_NE(dialog, nullptr) << "no dialog with the Russian title";
  EXPECT_EQ(find_window(program.id(), L"Русификатор от Tallowen"), nullptr) << "the main window must not exist";
  EXPECT_EQ(program.wait(std::chrono::milliseconds(500)), STILL_ACTIVE) << "the dialog waits for the user";
  // The link is the runtime's own installer, not a page for developers.
  const std::wstring texts = control_texts(dialog);
  EXPECT_NE(texts.find(L"https://go.microsoft.com/fwlink/p/?LinkId=2124703"), std::wstring::npos)
      << testing::PrintToString(texts);

  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
  ASSERT_EQ(program.wait(std::chrono::seconds(30)), 1u);
  EXPECT_EQ(without_carriage_returns(program.error_output()),
            "Не удалось открыть установщик: среда выполнения WebView2 не найдена\n");
}

TEST(WindowsProgram, AScreenshotRunWithoutTheRuntimeFailsWithoutADialog) {
  Started program(L"--screenshot page.png --screenshot-profile profile");
  ASSERT_EQ(program.wait(std::chrono::seconds(30)), 1u);
  EXPECT_EQ(without_carriage_returns(program.error_output()),
            "Не удалось открыть установщик: среда выполнения WebView2 не найдена\n");
}

}  // namespace
