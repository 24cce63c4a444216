// Lutris: the games of its record (pga.db, an SQLite database, read
// without ever locking it against Lutris), native and Flatpak. Its games
// start through its address "lutris:rungameid/<id>", or Lutris itself
// with that address when no handler answers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/store.h"
#include "kernel/linux_home.h"

namespace installer {

inline constexpr std::string_view kPlatformLutris = "Lutris";
inline constexpr std::string_view kLutrisLaunchFailed = "Не удалось запустить игру через Lutris";

struct LutrisGame {
  std::string id;      // the games table's id
  std::string folder;  // its directory, absolute
  friend bool operator==(const LutrisGame&, const LutrisGame&) = default;
};

// The installed games of every pga.db that exists (the data folder's
// lutris/pga.db, then the Flatpak's); a record that cannot be read, and a
// row without an id or an absolute directory, give nothing.
std::vector<LutrisGame> lutris_games(const LinuxHome& home);

}  // namespace installer
