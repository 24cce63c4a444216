/*
 * Fixes the order in which stores are consulted and picks the way a found game starts. Collection
 * and launching walk the same table, so a row's position affects both.
 */
#include "discovery/store.h"

#include <array>

namespace installer {

// The table is built on the first call and lives until the program ends, so the returned span
// stays valid.
std::span<const Store* const> store_table() {
  // In collection order: where candidates compete, the earlier one wins.
  static const auto table = std::to_array<const Store*>({
      &steam_store(),
      &epic_store(),
      &gog_store(),
      &ubisoft_store(),
      &heroic_epic_store(),
      &heroic_gog_store(),
      &heroic_amazon_store(),
      &heroic_sideload_store(),
      &heroic_zoom_store(),
      &lutris_store(),
      &bottles_store(),
      &itch_store(),
  });
  return table;
}

std::optional<LaunchWay> store_launch_way(const GameCandidate& found, const GameRecord& record,
                                          const StoreSources& sources) {
  for (const Store* store : store_table()) {
    if (store->label != found.store || store->launch_way == nullptr) continue;
    // Several rows may share a label; one that does not know the folder returns nullopt and the
    // walk goes on to the next.
    if (auto way = store->launch_way(found.folder, record, sources)) return way;
  }
  return std::nullopt;
}

}  // namespace installer
