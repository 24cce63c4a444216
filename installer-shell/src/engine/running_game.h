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

// True when any process other than this shell runs a program from inside
// `game_folder`: its image (as reported, or as its final path) lies in the
// folder's final path, elements compared after ASCII case folding, or Wine
// runs such a program (its first argument). Games whose program starts the
// real one under another name and ends are so seen too. A process whose
// image cannot be read counts when it is named like the package's
// `executable`. A folder that does not exist runs nothing: false. A
// process list that cannot be read gives its text.
std::expected<bool, std::string> game_is_running(const std::string& assets_folder, std::string_view game_folder,
                                                 const ProcessQuery& processes);

}  // namespace installer
