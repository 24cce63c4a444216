/*
 * Converts text between the shell's UTF-8 and the system's UTF-16, and words failure codes as
 * UTF-8 text for error results and dialogs.
 */
#include <windows.h>

#include <cstdio>

#include "platform/files.h"
#include "platform/win32/win32.text.h"
#include "text/unicode.h"

namespace installer::platform {

std::wstring wide(std::string_view utf8) {
  const std::u16string units = installer::utf8_to_utf16(utf8);
  // wchar_t is 16 bits on Windows, so each unit carries over unchanged, surrogate pairs included.
  return std::wstring(units.begin(), units.end());
}

std::string narrow(std::wstring_view text) {
  return installer::utf16_to_utf8_lossy(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

// A failure's text: the system's message for it, then its code.
std::string failure_text(std::string_view what, long result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  wchar_t* buffer = nullptr;
  // ALLOCATE_BUFFER makes the system store the address of its own allocation in buffer, hence the
  // cast and the LocalFree; IGNORE_INSERTS leaves placeholders like %1 alone, as no arguments are
  // passed.
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string message = length != 0 ? narrow(buffer) : std::string();
  if (buffer != nullptr) LocalFree(buffer);
  // System messages usually end in a line break, which would separate the code from its text.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
    message.pop_back();
  }
  std::string text(what);
  if (!message.empty()) text += ": " + message;
  return text + " (" + code + ")";
}

// Call this right after the failure, since later system calls may overwrite the code.
std::string last_error_text() { return system_error_text(static_cast<int>(::GetLastError())); }

}  // namespace installer::platform
