// The `wait_for_game_folder` page command: after an operation was not
// started because another one works on the same game folder, the page
// waits here until that one has ended, then inspects the folder again.
#pragma once

#include <stop_token>
#include <string_view>

#include "kernel/command_context.h"

namespace installer {

// Answers null once no operation holds the folder's lock (or the window
// has closed); the system text when the lock cannot be looked at.
CommandAnswer wait_for_game_folder(std::string_view path, const std::stop_token& stop);

}  // namespace installer
