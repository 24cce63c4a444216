// The `restart_elevated` page command: the shell started again with
// administrator rights through the system's elevation prompt, which the
// player asks for with the page's button. The page closes this window once
// the new shell runs; a refused prompt leaves this one as it was.
#pragma once

#include <string_view>

#include "kernel/command_context.h"

namespace installer {

inline constexpr std::string_view kAlreadyElevated = "Установщик уже работает с правами администратора";

CommandAnswer restart_elevated(const Session& session, const ElevationServices& elevation);

}  // namespace installer
