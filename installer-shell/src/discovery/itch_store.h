// The itch app (itch.io): its games as butler, the app's helper, records
// them in butler.db, an SQLite database, on Windows and on Linux.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/store.h"

namespace installer {

inline constexpr std::string_view kPlatformItch = "itch.io";

// The butler.db files to read, in order: the Windows app's under APPDATA,
// the Linux app's under the configuration folder and the Flatpak's
// (io.itch.itch).
std::vector<std::string> itch_records(const StoreSources& sources);

// The install folder of each cave (one installed game) of the butler.db
// `record`: its custom folder when one is set, else its install
// location's path joined with its folder name. Absolute folders only; an
// unreadable record or a malformed row gives nothing for it.
std::vector<std::string> itch_game_folders(const std::string& record, const DatabaseReader& database);

}  // namespace installer
