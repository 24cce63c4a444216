// The `restart_elevated` page command: the shell started again with
// administrator rights through the system's elevation prompt, which the
// player asks for with the page's button. The new copy is handed all it
// needs on its command line (package, engine, mode and the game folder now
// in the page's field), since on a standard account it runs as another
// account, with neither this account's store records nor its drives. The
// answer comes once the new copy's window shows, and the page then closes
// this one; a refused prompt, or a copy that ends or shows no window in
// time, leaves this one as it was, with the text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kernel/command_context.h"

namespace installer {

inline constexpr std::string_view kAlreadyElevated = "Установщик уже работает с правами администратора";

// The elevated copy's arguments after the program's name: the package
// folder and the engine as full paths (a packed run: the packed file it
// was asked to open, if any, as a full path), the mode, the game folder
// (the page's, else the one this run was given), the web view data folder
// this run made for it (--web-view-data) and the window options given.
std::vector<std::string> elevated_copy_arguments(const RunOptions& options, const std::string& game_folder);

CommandAnswer restart_elevated(const Session& session, const ElevationServices& elevation,
                               const std::string& game_folder);

}  // namespace installer
