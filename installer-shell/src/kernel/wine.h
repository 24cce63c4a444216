// Windows programs on Linux (the engine, a game): they start through Wine
// (`wine` on the path, in a Wine prefix of the installer's own under the
// user's data folder), else through the best Proton as Steam runs it
// (kernel/proton.h, in a compatibility data folder of the installer's
// own), hidden, with Wine's own messages off. Paths cross over in Wine's drive form (Z:\...) and
// come back in the Linux form.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/linux_home.h"
#include "kernel/proton.h"
#include "platform/processes.h"

namespace installer {

// The page's detail line holds about two lines of text: each of these fits.
inline constexpr std::string_view kWineMissing =
    "Нужен Wine или Proton. Установите Wine: sudo apt install wine (Debian, Ubuntu), sudo dnf install wine "
    "(Fedora), sudo pacman -S wine (Arch); на Steam Deck — Proton в библиотеке Steam";
// A 32-bit Windows program on a Wine that runs only 64-bit ones (Debian's
// and Ubuntu's `wine` without its wine32 part).
inline constexpr std::string_view kWine32MissingForEngine =
    "Программа перевода 32-разрядная, а у Wine нет 32-разрядной части. В Debian и Ubuntu: sudo dpkg "
    "--add-architecture i386 && sudo apt update && sudo apt install wine32:i386";
inline constexpr std::string_view kWine32MissingForGame =
    "Игра 32-разрядная, а у Wine нет 32-разрядной части. В Debian и Ubuntu: sudo dpkg --add-architecture i386 "
    "&& sudo apt update && sudo apt install wine32:i386";
inline constexpr std::string_view kWinePrefixFailed = "Не удалось подготовить Wine: ";
// The progress phase while the prefix is made on first use.
inline constexpr std::string_view kWinePreparingPhase = "wine";

// A Windows program starts with the two bytes "MZ".
bool is_windows_program(std::string_view first_bytes);

// "/a/b" -> "Z:\a\b" (Wine's drive Z: is the Linux root).
std::string to_wine_path(std::string_view path);
// "Z:\a\b" (any slash, either case of the letter) -> "/a/b"; any other
// text comes back unchanged.
std::string from_wine_path(std::string_view path);

// A Windows path ("C:\\...", any drive letter, either slash) as the Linux
// path the drive's link in `prefix`'s dosdevices leads to (Wine keeps
// dosdevices/c: -> ../drive_c, and any other drive the player mapped);
// nullopt for any other text and for a drive the prefix lacks.
std::optional<std::string> linux_path_in_prefix(std::string_view windows_path, std::string_view prefix);

// `wine` in the first folder of $PATH that holds it as a file; else the
// best Proton's `proton` script (find_protons); nullopt when there is
// neither.
std::optional<std::string> find_wine(const std::optional<std::string>& path_variable, const LinuxHome& home);

// The installer's own prefix: <data folder>/lumetra-installer/wine.
std::optional<std::string> wine_prefix(const LinuxHome& home);

// A prefix is made once Wine has written its system registry there.
bool is_wine_prefix_made(std::string_view prefix);

// A prefix runs 32-bit programs once Wine has put its 32-bit system there
// (drive_c/windows/syswow64/kernel32.dll). A Wine without a 32-bit part
// makes the prefix, wineboot succeeding, with syswow64 empty.
bool prefix_runs_32_bit(std::string_view prefix);

// The locale Wine runs under when the player's cannot serve: without a
// generated UTF-8 locale Wine cannot open paths outside ASCII (a Cyrillic
// game folder fails to start, c0000135).
inline constexpr std::string_view kFallbackLocale = "C.UTF-8";

// Tells a locale name's codeset, nullopt for a locale the system lacks
// (platform::locale_codeset, or a stand-in).
using LocaleCodeset = std::function<std::optional<std::string>(std::string_view name)>;

// The locale that rules the player's text (LC_ALL, else LC_CTYPE, else
// LANG; an empty value counts as unset): nullopt when it is generated and
// encodes text in UTF-8, so that Wine keeps it; else kFallbackLocale, for
// LC_ALL. Unset altogether, the C locale rules, and it is not UTF-8.
std::optional<std::string> wine_locale_override(const EnvironmentReader& variable, const LocaleCodeset& codeset);

// Proton's part of a setup: its compatibility data folder
// (STEAM_COMPAT_DATA_PATH), the Steam installation it came with
// (STEAM_COMPAT_CLIENT_INSTALL_PATH) and the runtime it runs in.
// Outside Steam, the runtime's container sees only the folders it is told
// of (github.com/ValveSoftware/steam-runtime's
// docs/steam-compat-tool-interface.md, here read at the mirror
// aphrody-labs/steam-runtime-tools 19742c1747feb4adba43a3f83720aec875a866c5):
// the game's folder (STEAM_COMPAT_INSTALL_PATH) and the tools in use
// (STEAM_COMPAT_TOOL_PATHS, Proton then its runtime).
struct ProtonRun {
  std::string compat_folder;
  std::string steam;
  std::optional<std::string> runtime_entry;
  std::string tool_paths{};
  std::optional<std::string> install_folder{};
};

// Wine as found for this user now (`wine`, or a Proton's script), the
// prefix it runs programs in, and the locale Wine is given in place of the
// player's (nullopt: the player's).
struct WineSetup {
  std::string wine;
  std::string prefix;
  std::optional<std::string> locale{};
  std::optional<ProtonRun> proton{};
  // The prefix is the game's own (a Bottles bottle, a Lutris prefix), the
  // player's to keep: it is run in as it is, never made or marked.
  bool game_prefix = false;
};

// The setup for this home and $PATH: `wine` on the path with the
// installer's prefix, else the best Proton with the installer's compat
// folder (its prefix the "pfx" in it); kWineMissing without either. The
// locale is left to the caller.
std::expected<WineSetup, std::string> find_wine_setup(const std::optional<std::string>& path_variable,
                                                      const LinuxHome& home);

// The Wine prefix that holds `path`: the nearest folder at or above it with
// Wine's system registry (system.reg, a file) and drive_c (a folder), as a
// bottle or a Lutris prefix holds a game installed in it; nullopt when no
// folder above it is a prefix.
std::optional<std::string> enclosing_wine_prefix(std::string_view path);

// A folder is a made Wine prefix when it holds Wine's system registry
// (system.reg, a file) and drive_c (a folder).
bool is_made_prefix_folder(std::string_view folder);

// The prefix a store's own record names for the game at a path (the
// game's folder or a file in it), as a Lutris game's config does; nullopt
// when no store names one. Filled in by the program from discovery; none
// in tests that need none.
using StorePrefixLookup = std::function<std::optional<std::string>(std::string_view game_path)>;
// The Wine a store keeps for a player's prefix (a bottle's own runner, a
// Lutris game's Wine version), so that the prefix is never upgraded by
// another Wine; nullopt: the setup's; an error: the store names a Wine that
// is not there, its text for the page.
using PrefixWine = std::expected<std::optional<std::string>, std::string>;
using PrefixWineLookup = std::function<PrefixWine(std::string_view prefix)>;
struct StoreLookups {
  StorePrefixLookup game_prefix{};
  PrefixWineLookup prefix_wine{};
};

// The setup with the prefix a program for the game in `game_path` runs in:
// Wine's own setup keeps the installer's prefix unless the game lies in a
// prefix of its own (enclosing_wine_prefix), which it then takes
// (game_prefix); else the prefix a store names for the game
// (stores.game_prefix) when it is a made prefix: the installer never makes
// a player's prefix. In a player's prefix, the store's Wine for it
// (stores.prefix_wine) when that is an absolute path to a file; the
// store's error when the Wine it names is missing, which no other Wine
// stands in for.
// The enclosing prefix comes first, the game's files being in it and its
// registry naming their drive. Proton keeps its compatibility folder,
// whose layout a player's prefix lacks.
std::expected<WineSetup, std::string> with_game_prefix(WineSetup setup, std::optional<std::string_view> game_path,
                                                       const StoreLookups& stores = {});

// For a Windows program on Linux (its first bytes say so): Wine found
// through the environment (PATH, HOME, XDG_DATA_HOME), or kWineMissing,
// with the prefix chosen for the game in `game_path` (with_game_prefix,
// asking `stores`).
// nullopt for a program that runs by itself, and always on Windows.
std::expected<std::optional<WineSetup>, std::string> wine_for_program(
    const std::string& program, std::optional<std::string_view> game_path = std::nullopt,
    const StoreLookups& stores = {});

struct WineCommand {
  std::string program;
  std::vector<platform::ProgramArgument> arguments;
};

// `program` with `arguments` run by the setup's Wine in its prefix, through
// env(1) so that only that child gets Wine's settings: its messages off
// (WINEDEBUG), no Mono or Gecko installer dialogs and no menu entries
// (WINEDLLOVERRIDES), and the setup's locale as LC_ALL when it has one.
// A Proton setup runs `[runtime --verb=waitforexitandrun --] proton
// waitforexitandrun program arguments` with the two Steam variables in
// place of WINEPREFIX.
WineCommand wine_command(const WineSetup& setup, std::string_view program,
                         std::span<const platform::ProgramArgument> arguments);

}  // namespace installer
