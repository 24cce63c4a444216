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

// ---- Windows paths of any length ------------------------------------------
// Win32 calls that take a path in its ordinary form ("C:\x", "\\server\share\x")
// stop at MAX_PATH UTF-16 units, the closing NUL included; folder creation
// keeps 12 of them for a short name. The \\?\ form has no such limit but is
// taken verbatim: no slashes turned, no "." or ".." resolved.
inline constexpr std::size_t kWindowsPathLimit = 260;
inline constexpr std::size_t kWindowsFolderPathLimit = kWindowsPathLimit - 12;

// The length of a path in UTF-16 units, the unit of the limits above.
std::size_t windows_path_units(std::string_view path);

// Whether a full path must take the \\?\ form for every Win32 file call.
bool windows_needs_verbatim_form(std::string_view full_path);

// The \\?\ form of a full path: "C:\x" -> "\\?\C:\x", "\\server\share\x" ->
// "\\?\UNC\server\share\x", slashes turned into backslashes. A path already in
// the \\?\ or \\.\ form comes back as it is; nullopt for one that is not full
// (relative, or rooted without a drive).
std::optional<std::string> windows_verbatim_form(std::string_view full_path);

// The ordinary form of a \\?\ path with a drive or UNC share: "\\?\C:\x" ->
// "C:\x", "\\?\UNC\server\share\x" -> "\\server\share\x"; an ordinary path
// comes back as it is. nullopt for other \\?\ and \\.\ paths (volume names,
// devices), which have none.
std::optional<std::string> windows_ordinary_form(std::string_view path);

// Whether an ordinary path means to Win32 what it says: no "." or ".."
// element, none ending in a dot or a space, no slash, and no element that is
// a reserved device name (CON, NUL, COM1, LPT1 and the rest, with or without
// an extension).
bool windows_keeps_its_meaning(std::string_view ordinary_path);

// How a final path (the \\?\ form) leaves the shell: in its ordinary form
// when that fits under MAX_PATH and keeps its meaning, else as it is.
std::string windows_shown_form(std::string_view final_path);

}  // namespace installer
