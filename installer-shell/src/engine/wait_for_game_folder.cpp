/*
 * Waits on the folder's lock and turns the outcome into a page answer: null for any wait that
 * ended without an error, a stopped one included.
 */
#include "engine/wait_for_game_folder.h"

#include "engine/game_folder_lock.h"
#include "kernel/page_commands.h"

namespace installer {

CommandAnswer wait_for_game_folder(std::string_view path, const std::stop_token& stop) {
  const auto waited = wait_for_free_game_folder(path, stop);
  if (!waited) return std::unexpected(waited.error());
  return Json(nullptr);
}

CommandAnswer wait_for_game_folder(const page_protocol::WaitForGameFolder::Args& args, CommandContext& context) {
  return wait_for_game_folder(args.path, context.stop);
}

}  // namespace installer
