/*
 * Collects the folders where Steam may have put the package's game and builds the address that
 * starts it. Candidates come first from uninstall records, then from the libraries of the Steam
 * folders in the registry, then from those under the Linux home. Each step appends to the same
 * list, so this order decides which candidate is met first. Folders are not checked for existence
 * or for the game's files here; discovery does that later.
 */
#include "discovery/steam_store.h"

#include <algorithm>

#include "platform/directories.h"
#include "text/ascii.h"
#include "text/unicode.h"

namespace installer {
namespace {

using platform::RegistryKey;

// The location is taken as recorded once it is absolute. The same folder may be appended more than
// once when several registry roots hold the key.
void add_uninstall_records(const GameRecord& record, const StoreSources& sources, const PathRules& rules,
                           std::vector<GameCandidate>& out) {
  const std::u16string path =
      u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Steam App " + utf8_to_utf16(record.steam_app_id);
  for_each_root_key(sources, path, [&](const RegistryKey& key) {
    const auto location = read_registry_text(key, u"InstallLocation");
    if (location && rules.is_absolute(*location)) out.push_back({*location, std::string(kPlatformSteam)});
  });
}

// Up to two folders per registry root, in root order. Repeats are kept, so a library can be
// searched again; that costs time but only adds later duplicates.
std::vector<std::string> registry_steam_folders(const StoreSources& sources, const PathRules& rules) {
  std::vector<std::string> folders;
  for_each_root_key(sources, u"Software\\Valve\\Steam", [&](const RegistryKey& key) {
    for (const std::u16string_view name : {u"SteamPath", u"InstallPath"}) {
      const auto folder = read_registry_text(key, name);
      if (folder && rules.is_absolute(*folder)) folders.push_back(*folder);
    }
  });
  return folders;
}

// The game's folder in one library, when the library's manifest names it.
void add_library_candidate(const GameRecord& record, const std::string& library, const PathRules& rules,
                           std::vector<GameCandidate>& out) {
  const std::string steamapps = steamapps_folder(library, rules);
  const auto manifest = read_app_manifest(steamapps, record.steam_app_id);
  if (!manifest) return;
  const KeyValueNode* app_state = find_key(*manifest, "AppState");
  const KeyValueNode* install_dir = app_state ? find_key(*app_state, "installdir") : nullptr;
  const std::string* name = install_dir ? install_dir->text() : nullptr;
  // The name comes from a file on disk, so it must be a plain relative path before it is joined;
  // otherwise it could lead out of the library's common folder.
  if (name == nullptr || name->empty() || !rules.is_plain_relative(*name)) return;
  // Off Windows the path extends the very steamapps folder whose manifest was read, rather than
  // spelling that folder's name again.
  const std::string common = kWindowsPaths ? rules.join(library, "steamapps/common") : rules.join(steamapps, "common");
  out.push_back({rules.join(common, *name), std::string(kPlatformSteam)});
}

void add_libraries(const GameRecord& record, const StoreSources& sources, const PathRules& rules,
                   std::vector<GameCandidate>& out) {
  for (const std::string& steam_folder : registry_steam_folders(sources, rules)) {
    for (const std::string& library : steam_libraries(steam_folder, rules))
      add_library_candidate(record, library, rules, out);
  }
  // Steam for Linux reaches one library in several ways (~/.steam/steam
  // links to its data folder, and each list names its own folder too):
  // each real library is searched once.
  std::vector<std::string> seen;
  for (const std::string& steam_folder : linux_steam_folders(sources.linux_home)) {
    for (const std::string& library : steam_libraries(steam_folder, rules)) {
      auto real = platform::final_path(library);
      // A library that cannot be resolved is skipped. The resolved path serves only for
      // comparison; the candidate keeps the path as listed.
      if (!real || std::ranges::find(seen, *real) != seen.end()) continue;
      seen.push_back(std::move(*real));
      add_library_candidate(record, library, rules, out);
    }
  }
}

void add_candidates(const GameRecord& record, const StoreSources& sources, std::vector<GameCandidate>& out) {
  // The id becomes part of a registry path and selects a manifest, so anything but digits stops
  // the search before either is touched.
  if (!is_ascii_digits(record.steam_app_id)) return;
  const PathRules& rules = native_path_rules();
  add_uninstall_records(record, sources, rules, out);
  add_libraries(record, sources, rules, out);
}

std::optional<LaunchWay> launch_way(std::string_view /*folder*/, const GameRecord& record,
                                    const StoreSources& /*sources*/) {
  auto address = steam_launch_address(kPlatformSteam, record.steam_app_id);
  if (!address) return std::nullopt;
  return LaunchWay{std::move(*address), {}, kSteamLaunchFailed, record.steam_app_id};
}

}  // namespace

// Both conditions must hold; a digit-only id with another store's label yields nullopt.
std::optional<std::string> steam_launch_address(std::string_view platform_label, std::string_view steam_app_id) {
  if (platform_label != kPlatformSteam || !is_ascii_digits(steam_app_id)) return std::nullopt;
  return "steam://run/" + std::string(steam_app_id);
}

// The row is static, so the reference and the pointer kept in the store table stay valid for the
// whole run.
const Store& steam_store() {
  static constexpr Store kRow{"Steam", kPlatformSteam, add_candidates, launch_way};
  return kRow;
}

}  // namespace installer
