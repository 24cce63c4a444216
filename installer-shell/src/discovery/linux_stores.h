// Heroic's records of the games it installed on Linux: its GOG records and
// the Epic records of the store client it bundles, native and Flatpak.
// (Steam for Linux keeps the same records as on Windows, in the folders of
// kernel/linux_home.h.) Every folder is looked at only when present; a
// missing or malformed record only drops that source.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/linux_home.h"

namespace installer {

// Heroic's configuration folders that exist: the native one, then the
// Flatpak's; again each real folder once.
std::vector<std::string> heroic_config_folders(const LinuxHome& home);

enum class HeroicRunner { gog, legendary };

// One game Heroic installed (add-ons left out).
struct HeroicInstall {
  std::string folder;    // the record's install_path, unchanged
  std::string app_name;  // Heroic's name of the game, used in its start address
  HeroicRunner runner;
  friend bool operator==(const HeroicInstall&, const HeroicInstall&) = default;
};

// The Epic installations (legendaryConfig/legendary/installed.json), then
// the GOG ones (gog_store/installed.json), of every configuration folder.
std::vector<HeroicInstall> heroic_installs(const LinuxHome& home);

// Heroic's start address of the `runner`'s installation in `folder` (the
// same final path): "heroic://launch?appName=<name>&runner=<gog|legendary>",
// the name percent-encoded; nullopt when no such installation is there.
std::optional<std::string> heroic_launch_address(std::string_view folder, HeroicRunner runner,
                                                 const std::vector<HeroicInstall>& installs);

// Reads one record text; malformed records and entries give nothing.
std::vector<HeroicInstall> parse_heroic_gog_installed(std::string_view bytes);
std::vector<HeroicInstall> parse_heroic_legendary_installed(std::string_view bytes);

}  // namespace installer
