// Text at the Win32 boundary: the system takes and gives UTF-16 (wchar_t),
// the shell keeps UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace installer::platform {

std::wstring wide(std::string_view utf8);

// Invalid UTF-16 (lone surrogates) becomes U+FFFD.
std::string narrow(std::wstring_view text);

// A failure's text: `what`, the system's message for `result` (an
// HRESULT), then its code in hexadecimal.
std::string failure_text(std::string_view what, long result);

// The system text of the calling thread's last error (GetLastError).
std::string last_error_text();

}  // namespace installer::platform
