#include <windows.h>

#include "platform/files.h"
#include "platform/win32/win32_text.h"
#include "text/unicode.h"

namespace installer::platform {

std::wstring wide(std::string_view utf8) {
  const std::u16string units = installer::utf8_to_utf16(utf8);
  return std::wstring(units.begin(), units.end());
}

std::string narrow(std::wstring_view text) {
  return installer::utf16_to_utf8_lossy(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

std::string last_error_text() { return system_error_text(static_cast<int>(::GetLastError())); }

}  // namespace installer::platform
