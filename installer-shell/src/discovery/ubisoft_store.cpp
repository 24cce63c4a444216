// Ubisoft Connect: one registry key per installed game under
// Software\Ubisoft\Launcher\Installs, named by the game's id and holding
// its folder in InstallDir (written with forward slashes and a trailing
// one: "E:/Games/Far Cry 5/"). Its games start through the launcher's
// address uplay://launch/<id>. As Playnite's Ubisoft Connect library reads
// them (github.com/JosefNemec/PlayniteExtensions,
// source/Libraries/UplayLibrary/UplayLibrary.cs at
// fcf563a2110903e9f31fb00f3e798590f448f690, GetInstalledGames, and
// Uplay.cs at 7ec43f299f4db2ad386fb0884ec0320e16d41485, GetLaunchString).
#include "discovery/ubisoft_store.h"

#include "platform/directories.h"
#include "text/path_rules.h"
#include "text/unicode.h"

namespace installer {
namespace {

// InstallDir as a Windows path: backslashes for its slashes once it has a
// drive, no trailing separator but the root's.
std::string install_folder(std::string folder) {
  const bool drive = folder.size() >= 2 && folder[1] == ':';
  if (drive) {
    for (char& c : folder)
      if (c == '/') c = '\\';
  }
  while (folder.size() > 3 && (folder.ends_with('/') || folder.ends_with('\\'))) folder.pop_back();
  return folder;
}

void add_candidates(const GameRecord& /*record*/, const StoreSources& sources, std::vector<GameCandidate>& out) {
  for (UbisoftInstall& install : ubisoft_installs(sources))
    out.push_back({std::move(install.folder), std::string(kPlatformUbisoft)});
}

std::optional<LaunchWay> launch_way(std::string_view folder, const GameRecord& /*record*/,
                                    const StoreSources& sources) {
  const auto real = platform::final_path(folder);
  if (!real) return std::nullopt;
  for (const UbisoftInstall& install : ubisoft_installs(sources)) {
    const auto install_real = platform::final_path(install.folder);
    if (!install_real || !native_path_rules().same_final_path(*install_real, *real)) continue;
    return LaunchWay{"uplay://launch/" + install.id, {}, kUbisoftLaunchFailed};
  }
  return std::nullopt;
}

bool is_game_id(std::string_view id) {
  return !id.empty() && id.size() <= 20 && id.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::vector<UbisoftInstall> ubisoft_installs(const StoreSources& sources) {
  const PathRules& rules = native_path_rules();
  std::vector<UbisoftInstall> installs;
  for_each_root_key(sources, u"Software\\Ubisoft\\Launcher\\Installs", [&](const platform::RegistryKey& games) {
    for (std::uint32_t index = 0;; ++index) {
      const auto name = games.subkey_name(index);
      if (!name) break;
      const auto id = utf16_to_utf8(*name);
      if (!id || !is_game_id(*id)) continue;
      const auto game = games.open_subkey(*name);
      if (!game) continue;
      const auto folder = read_registry_text(*game, u"InstallDir");
      if (!folder) continue;
      std::string shown = install_folder(*folder);
      if (rules.is_absolute(shown)) installs.push_back({*id, std::move(shown)});
    }
  });
  return installs;
}

const Store& ubisoft_store() {
  static constexpr Store kRow{"Ubisoft Connect", kPlatformUbisoft, add_candidates, launch_way};
  return kRow;
}

}  // namespace installer
