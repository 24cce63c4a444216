// The `browse_game` page command: the system's folder chooser, for the
// player to pick the game's folder by hand.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "kernel/command_context.h"

namespace installer {

inline constexpr std::string_view kNoFolderPicker = "Выбор папки недоступен";

// The chosen folder as a JSON string, or null when the user cancelled.
std::expected<Json, std::string> browse_game(const SystemServices& services);

}  // namespace installer
