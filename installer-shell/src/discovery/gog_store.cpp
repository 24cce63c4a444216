// GOG: its registry records, one subkey per game holding the game's path.
// Every GOG game in the registry becomes a candidate; its games start by
// themselves.
#include "discovery/store.h"
#include "text/path_rules.h"
#include "text/unicode.h"

namespace installer {
namespace {

void add_candidates(const GameRecord& /*record*/, const StoreSources& sources, std::vector<GameCandidate>& out) {
  const PathRules& rules = native_path_rules();
  for_each_root_key(sources, u"Software\\GOG.com\\Games", [&](const platform::RegistryKey& games) {
    for (std::uint32_t index = 0;; ++index) {
      const auto name = games.subkey_name(index);
      if (!name) break;
      if (!utf16_to_utf8(*name)) continue;  // a name that is not valid UTF-16
      const auto game = games.open_subkey(*name);
      if (!game) continue;
      const auto folder = read_registry_text(*game, u"path");
      if (folder && rules.is_absolute(*folder)) out.push_back({*folder, std::string(kPlatformGog)});
    }
  });
}

}  // namespace

const Store& gog_store() {
  static constexpr Store kRow{"GOG Galaxy", kPlatformGog, add_candidates, nullptr};
  return kRow;
}

}  // namespace installer
