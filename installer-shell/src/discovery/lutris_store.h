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

// The Wine prefix a Lutris game's own config (games/<configpath>.yml)
// names in its `game:` map: `prefix`, absolute, or starting with `~`,
// which stands for `home_folder`. nullopt for a config that is not YAML or
// not a map, without that text, or naming a relative path (and always on
// Windows, where Lutris does not run).
std::optional<std::string> parse_lutris_game_prefix(std::string_view bytes, std::string_view home_folder);

// The games folders Lutris keeps those configs in: the data folder's
// lutris/games, the older ~/.config/lutris/games, the Flatpak's.
std::vector<std::string> lutris_config_folders(const LinuxHome& home);

// The prefix Lutris runs the game at `path` in (its directory, or a file
// or folder below it), as the game's config says; nullopt for a path in
// no installed Lutris game, a game without a config or a prefix in it.
std::optional<std::string> lutris_game_prefix(const LinuxHome& home, std::string_view path);

}  // namespace installer
