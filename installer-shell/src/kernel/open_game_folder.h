// The `open_game_folder` page command, the game-folder button: the folder
// the page shows, opened with the system's file manager.
#pragma once

#include <string_view>

#include "kernel/command_context.h"

namespace installer {

inline constexpr std::string_view kFolderUnavailable = "Папка игры недоступна";

// Opens `path` when it is a folder (links followed).
CommandAnswer open_game_folder(std::string_view path, const SystemServices& services);

}  // namespace installer
