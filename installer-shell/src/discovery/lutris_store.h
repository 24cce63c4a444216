// Lutris: the games of its record (pga.db, an SQLite database, read
// without ever locking it against Lutris) and of their configs, native and
// Flatpak, as Lutris itself reads them (github.com/lutris/lutris at commit
// 4944e035887fc8be449cfa235281a7474a0e4ba9):
// - lutris/settings.py: pga.db in the data folder's lutris/ (DB_PATH); the
//   games' configs in CONFIG_DIR/games, CONFIG_DIR being
//   $XDG_CONFIG_HOME/lutris when that folder exists (Lutris before 0.5.15
//   made it and never moved it), else the data folder's lutris/. The
//   Flatpak's XDG folders are ~/.var/app/net.lutris.Lutris/{config,data}.
// - lutris/database/schema.py: the games table (id, directory, installed,
//   configpath, ...); lutris/config.py: a config is games/<configpath>.yml.
// - lutris/runners/runner.py (game_path) and lutris/runners/wine.py
//   (game_exe, prefix_path): `game: exe` is the program, absolute or
//   relative to the game's directory, `~` expanded; a game "added locally"
//   has an empty directory and its program's folder for a game path.
// - lutris/installer/installer.py: an installer's game has $GAMEDIR for its
//   directory, which for a Wine game is the prefix, the program lying under
//   its drive_c.
// The game's folder is the first folder, walking up from the program, that
// holds the package's validation files; never above the game's directory or
// prefix. A native Lutris' games start through native Lutris, a Flatpak's
// through the Flatpak, each with "lutris:rungameid/<id>" of its own record.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/store.h"
#include "kernel/linux_home.h"

namespace installer {

inline constexpr std::string_view kPlatformLutris = "Lutris";
inline constexpr std::string_view kLutrisLaunchFailed = "Не удалось запустить игру через Lutris";
inline constexpr std::string_view kLutrisFlatpak = "net.lutris.Lutris";

// What the shell takes from a game's config (games/<configpath>.yml).
struct LutrisGameConfig {
  std::optional<std::string> exe{};           // `game: exe`, `~` expanded; may be relative
  std::optional<std::string> prefix{};        // `game: prefix`, absolute once `~` is expanded
  std::optional<std::string> wine_version{};  // `wine: version`, a plain folder name
  std::optional<std::string> custom_wine{};   // `wine: custom_wine_path`, absolute
  friend bool operator==(const LutrisGameConfig&, const LutrisGameConfig&) = default;
};

// A config's texts, `~` and `~/` standing for `home_folder`; nullopt for a
// config that is not YAML or not a map (and always on Windows, where Lutris
// does not run). A member that is not a text, holds a NUL, names another
// user's home (`~user`) or, for the prefix, is relative is left out.
std::optional<LutrisGameConfig> parse_lutris_game_config(std::string_view bytes, std::string_view home_folder);

// The config's prefix alone (parse_lutris_game_config's).
std::optional<std::string> parse_lutris_game_prefix(std::string_view bytes, std::string_view home_folder);

// One installed game of one Lutris (native or Flatpak).
struct LutrisGame {
  std::string id;                        // the games table's id
  std::string directory{};               // absolute, `~` expanded; empty for a game added locally
  std::optional<std::string> program{};  // the config's exe made absolute
  std::optional<std::string> prefix{};   // the config's prefix
  std::optional<std::string> wine_version{};
  std::optional<std::string> custom_wine{};
  bool flatpak = false;
  friend bool operator==(const LutrisGame&, const LutrisGame&) = default;
};

// The installed games of every pga.db that exists (the native data
// folder's, then the Flatpak's), each with what its config says. A record
// that cannot be read gives nothing; a row without an id, or with neither
// an absolute directory nor an absolute program, is left out.
std::vector<LutrisGame> lutris_games(const LinuxHome& home,
                                     const DatabaseReader& database = platform::read_database_rows);

// The folders one Lutris keeps its games' configs in, in the order they are
// looked in: the config folder's lutris/games, then the data folder's
// (native: $XDG_CONFIG_HOME or ~/.config, $XDG_DATA_HOME or
// ~/.local/share; Flatpak: its own two). Only those that exist.
std::vector<std::string> lutris_config_folders(const LinuxHome& home, bool flatpak);

// The folder the game's files lie in: from the program's folder up, the
// first folder holding every validation file, never above the game's
// directory or prefix when the program lies in them (else never the home
// folder or the root); without a program, the directory when it holds
// them. nullopt when none does.
std::optional<std::string> lutris_game_folder(const LutrisGame& game, std::span<const std::string> validation_files,
                                              std::string_view home_folder);

// The page's text when the Wine a game's config names is not there.
std::string lutris_wine_missing(std::string_view version);

// The Wine Lutris runs `game` with, as lutris/runners/wine.py's
// get_executable and lutris/util/wine/wine.py's get_wine_path_for_version
// find it: for `wine: version` V its Lutris' runners/wine/V/bin/wine, for a
// Proton build (a `proton` script in its folder, there or in a Steam
// library's steamapps/common) its dist/bin/wine or files/bin/wine, the
// fixed paths of "winehq-devel", "winehq-staging" and "wine-development",
// `custom_wine_path` for "custom". nullopt where Lutris takes a Wine of the
// system's ("system", "ge-proton" through umu, no version: its default);
// lutris_wine_missing when the named Wine is not there, where Lutris itself
// would fall back to another Wine and upgrade the prefix.
std::expected<std::optional<std::string>, std::string> lutris_game_wine(const LutrisGame& game, const LinuxHome& home);

// lutris_game_wine of the installed game whose prefix (its config's, else
// the prefix its program lies in) is `prefix`; nullopt for a prefix of no
// Lutris game.
std::expected<std::optional<std::string>, std::string> lutris_prefix_wine(const LinuxHome& home,
                                                                          std::string_view prefix);

// The prefix Lutris runs the game at `path` in (its directory or its
// program's folder, or a file or folder below either), as the game's
// config says; nullopt for a path in no installed Lutris game, a game
// without a config or a prefix in it.
std::optional<std::string> lutris_game_prefix(const LinuxHome& home, std::string_view path);

}  // namespace installer
