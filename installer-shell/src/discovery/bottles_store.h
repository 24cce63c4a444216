// Bottles: the programs a player added to a bottle (bottle.yml's
// External_Programs), of the native Bottles and of its Flatpak, as Bottles
// itself lists them (github.com/bottlesdevs/Bottles at commit
// 826e3936f60230ae5f6144306e11bb45c2ccee1f):
// - bottles/backend/globals.py: Bottles' folder is $XDG_DATA_HOME/bottles
//   (the Flatpak's ~/.var/app/com.usebottles.bottles/data/bottles), its
//   bottles in bottles/ and its Wines in runners/;
//   bottles/backend/managers/data.py and manager.py: data.yml's
//   `custom_bottles_path`, when it is a folder outside the document portal,
//   takes the place of bottles/;
// - manager.py (check_bottles, create_bottle): a bottle made on a path of
//   the player's choosing leaves bottles/<name>/placeholder.yml, whose
//   `Path` is the bottle's folder holding its bottle.yml;
// - manager.py (get_programs) and utils/manager.py (get_exe_parent_dir): a
//   program's `path` in Windows form (C:\..., as Bottles' installers
//   register them) lies in the bottle's drive_c;
// - wine/winecommand.py (_get_runner_info) and utils/steam.py: a runner with
//   a Proton toolmanifest.vdf runs its dist/ or files/ bin/wine, any other
//   its bin/wine, wine64 beside it for a win64 bottle.
// Its games start through `bottles-cli run -b <bottle> -p <program>`, the
// Flatpak's through `flatpak run --command=bottles-cli`; there is no address
// to open.
#pragma once

#include <expected>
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
// folder the game is in (its `folder`, else the folder of its `path`),
// absolute, in the Linux form or in the Windows form (C:\Games\Ashen) that
// the bottle's drives resolve.
struct BottleProgram {
  std::string name;
  std::string folder;
  std::string executable{};  // its `executable`, the program's file name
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
  std::string arch{};
  friend bool operator==(const BottleRecord&, const BottleRecord&) = default;
};
std::optional<BottleRecord> parse_bottle_record(std::string_view bytes);

// data.yml's `custom_bottles_path` when it is an absolute path; nullopt
// for anything else (and always on Windows).
std::optional<std::string> parse_bottles_data_path(std::string_view bytes);

// placeholder.yml's `Path`, the folder of a bottle made elsewhere, when it
// is an absolute path; nullopt for anything else (and always on Windows).
std::optional<std::string> parse_bottle_placeholder(std::string_view bytes);

// A program's folder in the bottle at `prefix`: a Linux path as it is; a
// Windows one on C: in the bottle's drive_c, as Bottles resolves it, on any
// other drive through the bottle's dosdevices. nullopt when it names none.
std::optional<std::string> bottle_folder_in_prefix(std::string_view folder, std::string_view prefix);

// A program of a bottle found on this machine.
struct BottlesGame {
  std::string bottle;   // the name bottles-cli takes: the record's Name, else the bottle's folder name
  std::string program;  // the program's name
  std::string folder;   // the game's folder, absolute
  std::string prefix;   // the bottle's folder, which is its Wine prefix
  bool flatpak = false;
  friend bool operator==(const BottlesGame&, const BottlesGame&) = default;
};

// The games a bottle's Start Menu and Desktop shortcuts point to, as Bottles
// lists them beside its programs (manager.py, get_programs): every .lnk of
// drive_c/users/*/Desktop, of drive_c/users/*/Start Menu/Programs,
// drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs and
// drive_c/users/*/AppData/Roaming/Microsoft/Windows/Start Menu/Programs and
// their subfolders, whose target is there in the bottle; not those whose
// file name looks like an installer, an uninstaller or a manual (Bottles'
// own patterns), nor one named as an earlier program's. Each is named as
// Bottles names it, its file name without the extension.
std::vector<BottleProgram> bottle_shortcut_programs(std::string_view prefix, std::vector<std::string> executables);

// The programs of every bottle of the native Bottles (each folder of its
// bottles folder, with its bottle.yml or its placeholder.yml's), then of the
// Flatpak's; bottles in name order. A bottle whose record cannot be read
// gives nothing.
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

// The page's text when a bottle's runner is not there.
std::string bottles_wine_missing(std::string_view runner);

// The Wine of the bottle `prefix` (one of the native or the Flatpak
// Bottles' bottles, wherever it lies): <Bottles' data>/runners/<Runner>/bin/wine,
// a Proton runner's dist/bin/wine or files/bin/wine, wine64 beside it for a
// win64 bottle, when its bottle.yml names a Runner present there or a
// Proton of Steam's of that name (Bottles' external runners);
// bottles_wine_missing for a Runner that is not there (Bottles would not
// start the bottle; another Wine would upgrade it); nullopt for a folder
// that is no bottle, no Runner or one that is no plain name, and the
// system's Wine ("sys-wine-…"), which is run as the setup's own.
std::expected<std::optional<std::string>, std::string> bottle_wine(const LinuxHome& home, std::string_view prefix);

// The commands that start `game`.
std::vector<LauncherCommand> bottles_commands(const BottlesGame& game);

}  // namespace installer
