// Paths at the Win32 file calls: any length in, the plain form out.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace installer::platform {

// The path a Win32 file call takes for `path`: as it is while its full path
// fits the ordinary calls' limit, else the \\?\ (or \\?\UNC\) form of its
// full path (GetFullPathNameW), which has none.
std::wstring call_path(std::wstring_view path);
std::wstring call_path(std::string_view utf8);
std::wstring call_path(const std::filesystem::path& path);

// A final path as the system gives it (\\?\ form) in the form the shell
// hands on: the plain form whenever it fits under MAX_PATH and reads back as
// the same full path, else unchanged.
std::string shown_path(std::wstring_view final_path);

}  // namespace installer::platform
