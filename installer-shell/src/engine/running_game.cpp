#include "engine/running_game.h"

#include "engine/game_executable.h"
#include "engine/game_processes.h"
#include "kernel/package.h"

namespace installer {

std::expected<bool, std::string> game_is_running(const std::string& assets_folder, std::string_view game_folder,
                                                 const ProcessQuery& processes) {
  const auto package = read_package(assets_folder);
  if (!package) return false;
  const auto executable = resolve_game_executable(game_folder, package->executable());
  if (!executable) return false;
  auto entries = processes.snapshot();
  if (!entries) return std::unexpected(std::string(kRunningGameCheckFailed) + entries.error());
  // The list in hand is looked at again by the shared rule.
  const ProcessQuery taken{[&entries] { return *entries; }, processes.image_path};
  const auto ids = find_game_processes(*executable, taken);
  // Only an executable that vanished since it was resolved fails here.
  if (!ids) return false;
  return !ids->empty();
}

}  // namespace installer
