// The packed program's unpack folder on Windows: a protected access list
// that names only the account (an elevated run: the administrators) and
// the system, inherited by what is made inside; never an existing folder.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/temp_files.h"
#include "support/test_folder.h"

namespace installer::platform {
namespace {

using installer::test_support::TestFolder;

// The folder's access list in SDDL ("D:P(A;OICI;FA;;;S-1-5-…)(A;OICI;FA;;;SY)").
std::wstring access_list(const std::filesystem::path& folder) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL list = nullptr;
  if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list, nullptr,
                            &descriptor) != ERROR_SUCCESS) {
    return L"<unreadable>";
  }
  LPWSTR text = nullptr;
  std::wstring sddl = L"<no text>";
  if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                           &text, nullptr)) {
    sddl = text;
    LocalFree(text);
  }
  LocalFree(descriptor);
  return sddl;
}

bool process_elevated_for_test() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const BOOL read = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
  CloseHandle(token);
  return read && elevation.TokenIsElevated != 0;
}

std::wstring own_sid() {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  char buffer[256] = {};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
  CloseHandle(token);
  LPWSTR text = nullptr;
  ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text);
  std::wstring sid = text != nullptr ? text : L"";
  LocalFree(text);
  return sid;
}

bool under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(PrivateFolder, OnlyTheAccountAndTheSystemMayChangeIt) {
  TestFolder place("private-folder");
  const auto folder = place.path() / "unpack";
  ASSERT_EQ(create_private_directory(folder), DirectoryCreation::created);
  EXPECT_EQ(create_private_directory(folder), DirectoryCreation::already_exists);
  // Wine keeps no access list of its own on files: it answers a default
  // one whatever was asked. The hosted Windows runner checks this.
  if (under_wine()) GTEST_SKIP() << "Wine keeps no access lists on files";
  const std::wstring expected = process_elevated_for_test() ? L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)"
                                                            : L"D:P(A;OICI;FA;;;" + own_sid() + L")(A;OICI;FA;;;SY)";
  EXPECT_EQ(access_list(folder), expected);
  // What is made inside takes the folder's list.
  ASSERT_EQ(create_private_directory(folder / "inner"), DirectoryCreation::created);
  EXPECT_NE(access_list(folder / "inner").find(L"SY)"), std::wstring::npos) << access_list(folder / "inner");
}

}  // namespace
}  // namespace installer::platform
