/*
 * Reads the process's own command line as UTF-8 arguments, and the path of its own executable.
 */
#include "platform/program_arguments.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/win32/win32.text.h"
#include "text/unicode.h"

namespace installer::platform {

std::expected<std::vector<std::string>, std::string> program_arguments() {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) return std::unexpected(last_error_text());
  std::vector<std::string> texts;
  std::string failure;
  // The first argument that does not convert ends the loop and fails the whole call, but only
  // after LocalFree below has released the array.
  for (int i = 0; i < count && failure.empty(); ++i) {
    auto text = installer::utf16_to_utf8(reinterpret_cast<const char16_t*>(arguments[i]));
    if (text) {
      texts.push_back(std::move(*text));
    } else {
      failure = text.error();
    }
  }
  LocalFree(arguments);
  if (!failure.empty()) return std::unexpected(failure);
  return texts;
}

std::expected<std::filesystem::path, std::string> own_program_file() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::unexpected(last_error_text());
    // A path that does not fit is cut and the buffer's size returned, so only a smaller length
    // proves it whole. The buffer doubles from 260 up to 33280 characters before the call gives
    // up.
    if (length < path.size()) {
      path.resize(length);
      return std::filesystem::path(path);
    }
    if (path.size() >= 32768) return std::unexpected(last_error_text());
    path.resize(path.size() * 2);
  }
}

}  // namespace installer::platform
