// Heroic, on Linux: the records of the store clients it bundles (one row of
// the store table per client, each with its own label), native and Flatpak,
// as Heroic writes them (github.com/Heroic-Games-Launcher/HeroicGamesLauncher
// at 37a9bef678a837240477e97b708069dab4517666, Heroic 2.22.1):
// - src/backend/storeManagers/sideload/library.ts (addNewApp): a game the
//   player added has its program's folder for `folder_name`, which is often
//   a folder below the game's own (bin/x64);
// - src/backend/storeManagers/zoom/electronStores.ts and games.ts (Heroic
//   2.19 and later): ZOOM Platform's games in zoom_store/installed.json,
//   { "installed": [ { "appName", "install_path", ... } ] };
// - src/backend/protocol.ts: "heroic://launch/<appName>" is read by every
//   Heroic (before 2.7 the path held the name alone; 2.7 added
//   "launch/<runner>/<appName>"), the runner then found among legendary,
//   gog, nile and sideload, never zoom: a ZOOM game has no address.
// Its games start through that address. Every folder is looked at only
// when present; a missing or malformed record only drops that source.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/store.h"
#include "kernel/linux_home.h"

namespace installer {

inline constexpr std::string_view kHeroicLaunchFailed = "Не удалось запустить игру через Heroic";

// Heroic's configuration folders that exist: the native one, then the
// Flatpak's; again each real folder once.
std::vector<std::string> heroic_config_folders(const LinuxHome& home);

enum class HeroicRunner { gog, legendary, nile, sideload, zoom };

inline constexpr std::string_view kPlatformAmazon = "Amazon";
inline constexpr std::string_view kPlatformZoom = "ZOOM";
inline constexpr std::string_view kPlatformHeroic = "Heroic";

// One game Heroic installed (add-ons left out).
struct HeroicInstall {
  std::string folder;    // the record's install_path, unchanged
  std::string app_name;  // Heroic's name of the game, used in its start address
  HeroicRunner runner;
  friend bool operator==(const HeroicInstall&, const HeroicInstall&) = default;
};

// The Epic installations (legendaryConfig/legendary/installed.json), the
// GOG ones (gog_store/installed.json), the Amazon ones
// (nile_config/nile/installed.json), the games the player added
// (sideload_apps/library.json), then the ZOOM ones
// (zoom_store/installed.json), of every configuration folder.
std::vector<HeroicInstall> heroic_installs(const LinuxHome& home);

// Heroic's start address of the `runner`'s installation whose game folder
// (heroic_game_folder) is `folder` (the same final path):
// "heroic://launch/<name>", the form every Heroic reads, the name
// percent-encoded; nullopt when no such installation is there, and for
// ZOOM, whose games Heroic starts by no address.
std::optional<std::string> heroic_launch_address(std::string_view folder, HeroicRunner runner,
                                                 const std::vector<HeroicInstall>& installs,
                                                 std::span<const std::string> validation_files = {},
                                                 const LinuxHome& home = {});

// The game's folder of an installation: its record's folder; for a game
// the player added, the first of its program's folder and up to three
// above it (never the home folder or the root) that holds the validation
// files, else the program's folder.
inline constexpr int kHeroicSideloadFoldersUp = 3;
std::string heroic_game_folder(const HeroicInstall& install, std::span<const std::string> validation_files,
                               const LinuxHome& home);

// Reads one record text; malformed records and entries give nothing.
std::vector<HeroicInstall> parse_heroic_gog_installed(std::string_view bytes);
std::vector<HeroicInstall> parse_heroic_legendary_installed(std::string_view bytes);
// Amazon's (nile_config/nile/installed.json): [ { "id": ..., "path": ... }, ... ]
std::vector<HeroicInstall> parse_heroic_nile_installed(std::string_view bytes);
// Games the player added to Heroic (sideload_apps/library.json):
// { "games": [ { "app_name": ..., "folder_name": ..., "is_installed": ... }, ... ] }
std::vector<HeroicInstall> parse_heroic_sideload_library(std::string_view bytes);
// ZOOM's (zoom_store/installed.json), laid out as GOG's.
std::vector<HeroicInstall> parse_heroic_zoom_installed(std::string_view bytes);

}  // namespace installer
