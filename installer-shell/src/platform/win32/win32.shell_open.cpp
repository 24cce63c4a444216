#include <string>

#include "text/unicode.h"
#include "platform/shell_open.h"
#include "platform/win32/win32_api.h"

namespace win32 {

using HWND = void*;
using HINSTANCE = void*;
constexpr int SW_SHOWNORMAL = 1;

extern "C" {
__declspec(dllimport) HINSTANCE __stdcall ShellExecuteW(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, int);
}

}  // namespace win32

namespace platform {

std::expected<void, std::string> open_with_shell(std::string_view target) {
  const std::u16string file = installer::utf8_to_utf16(target);
  // The result is an HINSTANCE only by its type: values above 32 mean success.
  const auto result = reinterpret_cast<std::intptr_t>(win32::ShellExecuteW(
      nullptr, L"open", reinterpret_cast<const wchar_t*>(file.c_str()), nullptr, nullptr, win32::SW_SHOWNORMAL));
  if (result <= 32) return std::unexpected(std::string(kShellOpenFailed));
  return {};
}

}  // namespace platform
