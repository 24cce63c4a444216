// Whether a program file beside the shell is signed by its maker, checked
// before an elevated run loads it: a library swapped in the program's
// folder would otherwise run with administrator rights.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace installer::platform {

// The maker whose signature the WebView2 loader carries (the signing
// certificate's organisation).
inline constexpr std::wstring_view kLoaderMaker = L"Microsoft Corporation";

// Whether `file` (a full path) carries a valid Authenticode signature
// whose signing certificate names `maker` as its organisation. The check
// stays offline (no revocation lists are fetched). An unsigned, altered or
// otherwise signed file is false; a failure to ask at all is a text.
std::expected<bool, std::string> signed_by(const std::wstring& file, std::wstring_view maker);

}  // namespace installer::platform
