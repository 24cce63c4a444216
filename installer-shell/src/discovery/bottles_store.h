// Bottles: the programs a player added to a bottle (bottle.yml's
// External_Programs), of the native Bottles and of its Flatpak. Its games
// start through `bottles-cli run -b <bottle> -p <program>`, the Flatpak's
// through `flatpak run --command=bottles-cli`; there is no address to open.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/store.h"
#include "kernel/linux_home.h"
#include "kernel/package.h"

namespace installer {

inline constexpr std::string_view kPlatformBottles = "Bottles";
inline constexpr std::string_view kBottlesLaunchFailed = "Не удалось запустить игру через Bottles";
inline constexpr std::string_view kBottlesFlatpak = "com.usebottles.bottles";

// One entry of External_Programs: the name bottles-cli knows it by and the
// folder the game is in (its `folder`, else the folder of its `path`).
struct BottleProgram {
  std::string name;
  std::string folder;
  friend bool operator==(const BottleProgram&, const BottleProgram&) = default;
};

// What bottle.yml says: the bottle's Name (empty when it has none), its
// programs and its Runner (the Wine it runs with, empty when none is
// named). nullopt when the text is not YAML or not a map; entries without
// a name or an absolute folder are passed over.
struct BottleRecord {
  std::string name;
  std::vector<BottleProgram> programs;
  std::string runner{};
  friend bool operator==(const BottleRecord&, const BottleRecord&) = default;
};
std::optional<BottleRecord> parse_bottle_record(std::string_view bytes);

// A program of a bottle found on this machine.
struct BottlesGame {
  std::string bottle;   // the name bottles-cli takes: the record's Name, else the bottle's folder name
  std::string program;  // the program's name
  std::string folder;   // the game's folder, absolute
  std::string prefix;   // the bottle's folder, which is its Wine prefix
  bool flatpak = false;
  friend bool operator==(const BottlesGame&, const BottlesGame&) = default;
};

// The programs of every bottle of the native Bottles (the data folder's
// bottles/bottles/*/bottle.yml), then of the Flatpak's; bottles in name
// order. A bottle whose record cannot be read gives nothing.
std::vector<BottlesGame> bottles_games(const LinuxHome& home);

// The folders the game may be installed in, nearest first: a program is
// often a game's .exe in a folder below the game's own (bin/, or
// Binaries/Win64/), so the program's folder and up to three above it,
// stopping short of the bottle's drive_c, the home folder and the root.
inline constexpr int kBottlesFoldersUp = 3;
std::vector<std::string> bottles_game_folders(const BottlesGame& game, const LinuxHome& home);
// The game's folder for the package's game: the first of those folders
// that holds the record's validation files, else the program's folder.
std::string bottles_game_folder(const BottlesGame& game, const GameRecord& record, const LinuxHome& home);

// The Wine of the bottle `prefix` (a folder of the native or the Flatpak
// Bottles' bottles): <Bottles' data>/runners/<Runner>/bin/wine when its
// bottle.yml names a Runner present there; nullopt for a folder that is no
// bottle, a Runner not there or that is no plain name (the system Wine,
// "sys-wine-…", is run as the setup's own).
std::optional<std::string> bottle_wine(const LinuxHome& home, std::string_view prefix);

// The commands that start `game`.
std::vector<LauncherCommand> bottles_commands(const BottlesGame& game);

}  // namespace installer
