// Heroic, on Linux: the records of the store clients it bundles (one row of
// the store table per client, each with its own label), native and Flatpak.
// Its games start through its "heroic://" address. Every folder is looked
// at only when present; a missing or malformed record only drops that
// source.
#pragma once

#include <optional>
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

enum class HeroicRunner { gog, legendary, nile, sideload };

inline constexpr std::string_view kPlatformAmazon = "Amazon";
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
// (nile_config/nile/installed.json), then the games the player added
// (sideload_apps/library.json), of every configuration folder.
std::vector<HeroicInstall> heroic_installs(const LinuxHome& home);

// Heroic's start address of the `runner`'s installation in `folder` (the
// same final path): "heroic://launch/<gog|legendary>/<name>", the form
// every Heroic reads, the name percent-encoded; nullopt when no such
// installation is there.
std::optional<std::string> heroic_launch_address(std::string_view folder, HeroicRunner runner,
                                                 const std::vector<HeroicInstall>& installs);

// Reads one record text; malformed records and entries give nothing.
std::vector<HeroicInstall> parse_heroic_gog_installed(std::string_view bytes);
std::vector<HeroicInstall> parse_heroic_legendary_installed(std::string_view bytes);
// Amazon's (nile_config/nile/installed.json): [ { "id": ..., "path": ... }, ... ]
std::vector<HeroicInstall> parse_heroic_nile_installed(std::string_view bytes);
// Games the player added to Heroic (sideload_apps/library.json):
// { "games": [ { "app_name": ..., "folder_name": ..., "is_installed": ... }, ... ] }
std::vector<HeroicInstall> parse_heroic_sideload_library(std::string_view bytes);

}  // namespace installer
