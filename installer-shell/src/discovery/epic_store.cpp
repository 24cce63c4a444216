// The Epic Games Launcher: its manifests under ProgramData. They are not
// matched against the package: every complete installation becomes a
// candidate, and the validation files decide. Its games start by themselves.
#include "discovery/store.h"
#include "platform/directories.h"
#include "text/ascii.h"
#include "text/path_rules.h"

namespace installer {
namespace {

// The text after the last dot of a file name; a leading dot starts no extension.
std::string_view extension_of(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

void add_candidates(const GameRecord& /*record*/, const StoreSources& sources, std::vector<GameCandidate>& out) {
  const auto program_data = sources.variable("ProgramData");
  if (!program_data) return;
  const PathRules& rules = native_path_rules();
  const auto entries = platform::list_directory(rules.join(*program_data, "Epic/EpicGamesLauncher/Data/Manifests"));
  if (!entries) return;
  for (const platform::DirectoryEntry& entry : *entries) {
    if (!equal_ascii_folded(extension_of(entry.name), "item")) continue;
    const auto manifest = read_store_json(entry.path);
    if (!manifest || !manifest->is_object()) continue;
    const auto incomplete = manifest->find("bIsIncompleteInstall");
    if (incomplete != manifest->end() && *incomplete != Json(false)) continue;
    const auto location = manifest->find("InstallLocation");
    if (location == manifest->end() || !location->is_string()) continue;
    const auto& folder = location->get_ref<const std::string&>();
    if (rules.is_absolute(folder)) out.push_back({folder, std::string(kPlatformEpic)});
  }
}

}  // namespace

const Store& epic_store() {
  static constexpr Store kRow{"Epic Games Launcher", kPlatformEpic, add_candidates, nullptr};
  return kRow;
}

}  // namespace installer
