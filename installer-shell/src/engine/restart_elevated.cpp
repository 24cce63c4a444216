#include "engine/restart_elevated.h"

#include <filesystem>
#include <system_error>

#include "engine/run_operation.h"
#include "kernel/page_commands.h"
#include "platform/elevation.h"
#include "platform/files.h"
#include "platform/temp_files.h"

namespace installer {
namespace {

// A path made full against the current folder, or as given when that fails.
std::string full_path(const std::string& path) {
  if (path.empty()) return path;
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(platform::to_path(path), error);
  return error ? path : platform::path_text(full);
}

}  // namespace

std::vector<std::string> elevated_copy_arguments(const RunOptions& options, const std::string& game_folder) {
  std::vector<std::string> arguments;
  // A packed program's unpacked folder goes with this run: the new copy
  // unpacks its own, from the same packed file (a file this program was
  // asked to open is named to it again, else it is that program itself).
  if (options.unpacked && options.opened) arguments.push_back(full_path(*options.opened));
  if (!options.unpacked) {
    arguments.insert(arguments.end(), {"--assets", full_path(options.assets_folder)});
    if (options.engine) arguments.insert(arguments.end(), {"--engine", full_path(*options.engine)});
  }
  arguments.insert(arguments.end(), {"--mode", options.mode});
  const std::string& folder = game_folder.empty() ? options.game_root : game_folder;
  if (!folder.empty()) arguments.insert(arguments.end(), {"--game-root", full_path(folder)});
  if (options.elevated_data_folder) {
    arguments.insert(arguments.end(), {"--web-view-data", full_path(*options.elevated_data_folder)});
  }
  if (options.layout) arguments.insert(arguments.end(), {"--layout", *options.layout});
  if (options.title) arguments.insert(arguments.end(), {"--title", *options.title});
  return arguments;
}

CommandAnswer restart_elevated(const Session& session, const ElevationServices& elevation,
                               const std::string& game_folder) {
  // Only the rights of a run the player already sees, never in the middle
  // of an operation, and only once: an elevated shell never asks again.
  if (session.busy.load()) return std::unexpected(std::string(kOperationRunning));
  if (session.options.preview || session.is_screenshot_run() || !elevation.available()) {
    return std::unexpected(std::string(platform::kElevationUnavailable));
  }
  if (elevation.elevated()) return std::unexpected(std::string(kAlreadyElevated));
  // The new copy's web view data folder is made here, with this account's
  // rights, which the web view's own processes have whoever the copy runs
  // as: made by the copy, it would be the administrator's alone.
  if (const auto& folder = session.options.elevated_data_folder) {
    const auto made = platform::create_directory(platform::to_path(*folder));
    if (!made) return std::unexpected(made.error());
  }
  const auto restarted = elevation.restart(elevated_copy_arguments(session.options, game_folder));
  if (!restarted) return std::unexpected(restarted.error());
  return Json(nullptr);
}

// The page's call, with the folder now in the page's field.
CommandAnswer restart_elevated(const page_protocol::RestartElevated::Args& args, CommandContext& context) {
  return restart_elevated(context.session, context.services.elevation, args.path);
}

}  // namespace installer
