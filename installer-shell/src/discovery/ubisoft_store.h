// Ubisoft Connect: its registry records of installed games and its
// address for starting them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "discovery/store.h"

namespace installer {

inline constexpr std::string_view kPlatformUbisoft = "Ubisoft Connect";
inline constexpr std::string_view kUbisoftLaunchFailed = "Не удалось запустить игру через Ubisoft Connect";

struct UbisoftInstall {
  std::string id;      // the game's id, the key's name (digits)
  std::string folder;  // InstallDir as a Windows path
  friend bool operator==(const UbisoftInstall&, const UbisoftInstall&) = default;
};

// Every installed game of every registry root, in root order; a key whose
// name is not a game id or whose InstallDir is missing or not absolute is
// left out.
std::vector<UbisoftInstall> ubisoft_installs(const StoreSources& sources);

}  // namespace installer
