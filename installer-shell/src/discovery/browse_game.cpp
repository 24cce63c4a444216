/*
 * Passes the page's request to the system's folder picker and turns its result into a JSON answer,
 * keeping a failure apart from a cancelled choice.
 */
#include "discovery/browse_game.h"

#include <optional>

#include "kernel/page_commands.h"

namespace installer {

std::expected<Json, std::string> browse_game(const SystemServices& services) {
  // A missing picker is answered with a text for the page.
  if (services.folder_picker == nullptr) return std::unexpected(std::string(kNoFolderPicker));
  auto chosen = services.folder_picker->pick_folder();
  if (!chosen) return std::unexpected(chosen.error());
  std::optional<std::string>& folder = *chosen;
  if (!folder.has_value()) return Json(nullptr);
  return Json(std::move(*folder));
}

CommandAnswer browse_game(const page_protocol::BrowseGame::Args& /*args*/, CommandContext& context) {
  return browse_game(context.services);
}

}  // namespace installer
