// Whether a program file beside the shell is signed by its maker, checked
// before an elevated run loads it: a library swapped in the program's
// folder would otherwise run with administrator rights.
#pragma once

#include <windows.h>

#include <expected>
#include <string>
#include <string_view>

namespace installer::platform {

// The maker whose signature the WebView2 loader carries (the signing
// certificate's organisation).
inline constexpr std::wstring_view kLoaderMaker = L"Microsoft Corporation";

// Whether the file open in `handle` (its full path `file`) carries a valid
// Authenticode signature whose signing certificate names `maker` as its
// organisation; the bytes checked are read through the handle, which the
// caller keeps open, without write or delete sharing, until it has loaded
// the file, so the file checked is the file loaded. The check stays
// offline (no revocation lists are fetched), and the libraries it uses,
// with those they pull in, come from System32 alone. An unsigned, altered
// or otherwise signed file is false; a failure to ask at all is a text.
std::expected<bool, std::string> signed_by(HANDLE handle, const std::wstring& file, std::wstring_view maker);

}  // namespace installer::platform
