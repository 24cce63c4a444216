// Whether the game is running from the folder an operation is about to
// change: an engine meeting the game's locked files stops half-way.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "kernel/system_services.h"

namespace installer {

inline constexpr std::string_view kCloseGameFirst = "Игра сейчас запущена. Закройте игру, чтобы продолжить";
inline constexpr std::string_view kRunningGameCheckFailed = "Не удалось проверить, запущена ли игра: ";

// True when a process runs the package's game program (its `executable`
// resolved in `game_folder`, the same rule that confirms a launch). A
// package without a usable executable, or a folder without that program,
// has no game to find there: false. A process list that cannot be read
// gives its text.
std::expected<bool, std::string> game_is_running(const std::string& assets_folder, std::string_view game_folder,
                                                 const ProcessQuery& processes);

}  // namespace installer
