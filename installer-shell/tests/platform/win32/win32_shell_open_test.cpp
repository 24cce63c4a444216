// ShellExecuteW's thread has COM, whichever thread opens: a fresh worker
// (as the Steam start's), or one already in the multithreaded apartment.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>

#include "platform/shell_open.h"
#include "platform/win32/win32.shell_open.h"

namespace installer::platform {
namespace {

// Hands a recording function to open_with_shell_by in place of the real shell call, then checks
// what COM apartment and arguments it saw and how its return value becomes success or failure. The
// recorder and the tests share thread-local state, so a test must read the record on the thread
// that made the call.
struct SeenCall {
  HRESULT apartment = E_FAIL;  // CoGetApartmentType's answer during the call
  APTTYPE type = APTTYPE_CURRENT;
  std::wstring verb;
  std::wstring file;
  bool no_parameters = false;
  INT show = 0;
};

thread_local SeenCall seen;
// Each worker starts with its own 42, a success, whatever another thread has set.
thread_local std::intptr_t answer = 42;

HINSTANCE WINAPI recording_execute(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR folder, INT show) {
  APTTYPEQUALIFIER qualifier{};
  seen.apartment = CoGetApartmentType(&seen.type, &qualifier);
  seen.verb = verb;
  seen.file = file;
  seen.no_parameters = parameters == nullptr && folder == nullptr;
  seen.show = show;
  return reinterpret_cast<HINSTANCE>(answer);
}

HRESULT apartment_now() {
  APTTYPE type{};
  APTTYPEQUALIFIER qualifier{};
  return CoGetApartmentType(&type, &qualifier);
}

TEST(Win32ShellOpen, AFreshThreadGetsAnApartmentForTheCallOnly) {
  std::thread worker([] {
    EXPECT_EQ(apartment_now(), CO_E_NOTINITIALIZED);
    EXPECT_TRUE(open_with_shell_by("steam://run/70", recording_execute).has_value());
    EXPECT_EQ(seen.apartment, S_OK);
    // The first single-threaded apartment in a process is its main one, so a worker may report
    // either type.
    EXPECT_TRUE(seen.type == APTTYPE_STA || seen.type == APTTYPE_MAINSTA) << seen.type;
    EXPECT_EQ(seen.verb, L"open");
    EXPECT_EQ(seen.file, L"steam://run/70");
    EXPECT_TRUE(seen.no_parameters);
    EXPECT_EQ(seen.show, SW_SHOWNORMAL);
    // Balanced: the thread leaves COM as it found it.
    EXPECT_EQ(apartment_now(), CO_E_NOTINITIALIZED);
  });
  worker.join();
}

TEST(Win32ShellOpen, AThreadWithComKeepsItsOwn) {
  std::thread worker([] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_TRUE(open_with_shell_by(R"(C:\Games\X)", recording_execute).has_value());
    EXPECT_EQ(seen.apartment, S_OK);
    EXPECT_EQ(seen.type, APTTYPE_MTA);
    EXPECT_EQ(apartment_now(), S_OK);
    // A multithreaded apartment left alive would make CoGetApartmentType answer S_OK even on
    // threads that never initialized COM.
    CoUninitialize();
  });
  worker.join();
}

TEST(Win32ShellOpen, AnAnswerOf32OrLessFails) {
  for (const std::intptr_t code : {0, 2, 31, 32}) {
    answer = code;
    const auto opened = open_with_shell_by("https://example.org", recording_execute);
    ASSERT_FALSE(opened.has_value()) << code;
    EXPECT_EQ(opened.error(), kShellOpenFailed);
  }
  // The lowest success: 32 still fails above, 33 passes.
  answer = 33;
  EXPECT_TRUE(open_with_shell_by("https://example.org", recording_execute).has_value());
  // This test runs on the test runner's own thread, where the changed answer would outlive it.
  answer = 42;
}

}  // namespace
}  // namespace installer::platform
