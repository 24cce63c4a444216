// Path texts as store records and the user give them. Windows paths follow
// Windows rules (drive, UNC, verbatim \\?\ and device \\.\ prefixes; both
// slashes separate); the Linux build uses POSIX rules. Both sets are pure
// functions over UTF-8 text, so either can be tested on any system.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace installer {

struct PathRules {
  // Has a prefix and a root (POSIX: starts with "/").
  bool (*is_absolute)(std::string_view path);
  // Every component is an ordinary name: no prefix, no root, no leading
  // "." and no ".." anywhere; empty and inner "." components are ignored.
  bool (*is_plain_relative)(std::string_view path);
  // Appends `tail`; see each rule set for separators and replacement.
  std::string (*join)(std::string_view base, std::string_view tail);
  // A given game folder must start with a drive or UNC prefix (POSIX: "/").
  bool (*has_drive_or_unc_prefix)(std::string_view path);
  // The path without its last component; nullopt when there is none.
  std::optional<std::string> (*parent)(std::string_view path);
  // Equality of two final paths as the file system compares them.
  bool (*same_final_path)(std::string_view a, std::string_view b);
};

extern const PathRules kWindowsPathRules;
extern const PathRules kPosixPathRules;

// Whether this build runs where paths follow Windows rules. The one place
// portable code tells the two systems apart.
inline constexpr bool kWindowsPaths = std::filesystem::path::preferred_separator == '\\';

// The rules of the system this build runs on.
const PathRules& native_path_rules();

}  // namespace installer
