// Finding the game's program inside its folder: the package names it by a
// relative path, and only a file that really lies in the folder counts.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/system_services.h"

namespace installer {

inline constexpr std::string_view kNoGameExecutable = "В пакете не указан исполняемый файл игры";
inline constexpr std::string_view kGameFolderUnavailable = "Папка игры недоступна";
inline constexpr std::string_view kGameExecutableNotFound = "Исполняемый файл игры не найден";
inline constexpr std::string_view kGameExecutableNotInFolder = "Исполняемый файл игры не найден в ее папке";

// The elements of the package's executable text when it is a relative path
// of plain names ending in a file name with the extension "exe" (any case)
// and a non-empty stem; "\" and "/" both separate. Empty elements and "."
// elements after the first are dropped. nullopt for anything else: a drive
// or UNC prefix, a leading separator, a ".." anywhere, a leading ".".
std::optional<std::vector<std::string>> executable_elements(std::string_view executable);

// A file name whose text after the last dot is "exe" in any letter case,
// with at least one character before that dot.
bool has_exe_extension(std::string_view file_name);

// Paths compared element by element: drive letters ("C:", Windows only)
// without regard to case, every other element exactly.
bool same_path(std::string_view a, std::string_view b);

// True when `path` lies below `folder` (element-wise prefix, not equal).
bool lies_inside(std::string_view folder, std::string_view path);

// The same with every element compared after ASCII case folding: the
// question "may this belong to that folder", where a case-insensitive file
// system may spell one folder in several ways.
bool lies_inside_folded(std::string_view folder, std::string_view path);

// The last element of a path, and the folder that holds it (nullopt when
// the path has none).
std::string file_name_of(std::string_view path);
std::optional<std::string> containing_folder(std::string_view path);

// The executable's final path: named by `executable` relative to
// `game_folder`, resolved with links followed, and still inside the
// folder's final path, a regular file and an ".exe".
std::expected<std::string, std::string> resolve_game_executable(std::string_view game_folder,
                                                                std::string_view executable);

}  // namespace installer
