// Steam: its uninstall records in the registry, its libraries (the
// registry's Steam folders, then Steam for Linux's) and their application
// manifests; its games start through "steam://run/<id>".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/store.h"
#include "kernel/key_values.h"
#include "text/path_rules.h"

namespace installer {

inline constexpr std::string_view kSteamLaunchFailed = "Не удалось запустить игру через Steam";

// "steam://run/{id}" for a folder labelled "Steam" when the package's
// Steam application id is all digits; otherwise the game starts directly.
std::optional<std::string> steam_launch_address(std::string_view platform_label, std::string_view steam_app_id);

}  // namespace installer
