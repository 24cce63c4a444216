#include "launch/launch_game.h"

#include <exception>
#include <future>

#include "kernel/package_files.h"
#include "platform/files.h"
#include "platform/process_list.h"
#include "platform/shell_open.h"

namespace installer {

LaunchServices system_launch_services() {
  return {
      [](const GameRecord& record, const std::string& folder) {
        return discover_game(record, std::optional<std::string>(folder));
      },
      system_file_query(),
      system_process_query(),
      [](std::string_view target) { return platform::open_with_shell(target); },
      [](const std::string& program, const std::string& folder) {
        return platform::start_program(platform::to_path(program), platform::to_path(folder));
      },
      monotonic_clock(),
  };
}

std::optional<std::string> steam_launch_address(std::string_view platform_label, std::string_view steam_app_id) {
  if (platform_label != kPlatformSteam || !is_ascii_digits(steam_app_id)) return std::nullopt;
  return "steam://run/" + std::string(steam_app_id);
}

std::string game_executable_text(const Json& package) {
  if (!package.is_object()) return {};
  const auto game = package.find("game");
  if (game == package.end() || !game->is_object()) return {};
  const auto executable = game->find("executable");
  if (executable == game->end() || !executable->is_string()) return {};
  return executable->get<std::string>();
}

std::expected<void, std::string> run_launch_work(const std::string& assets_folder, const std::string& game_folder,
                                                 const LaunchServices& services) {
  const auto bytes = read_package_json(assets_folder);
  if (!bytes) return std::unexpected(bytes.error());
  const auto record = parse_game_record(*bytes);
  if (!record) return std::unexpected(record.error());
  const auto package = parse_json(*bytes);
  if (!package) return std::unexpected(package.error());

  const auto found = services.discover(*record, game_folder);
  if (!found) return std::unexpected(std::string(kGameFolderUnavailable));
  const auto executable = resolve_game_executable(found->folder, game_executable_text(*package), services.files);
  if (!executable) return std::unexpected(executable.error());
  const auto steam_address = steam_launch_address(found->platform, record->steam_app_id);

  const auto find = [&] { return find_game_processes(*executable, services.files, services.processes); };
  const auto baseline = find();
  if (!baseline) return std::unexpected(baseline.error());

  if (steam_address) {
    // The handler's own error says nothing useful to the player.
    if (!services.open_with_shell(*steam_address)) return std::unexpected(std::string(kSteamLaunchFailed));
  } else {
    const auto working_folder = containing_folder(*executable);
    if (!working_folder) return std::unexpected(std::string(kLaunchFolderUnavailable));
    const auto started = services.start_program(*executable, *working_folder);
    if (!started) return std::unexpected(std::string(kGameStartFailed) + started.error());
  }
  return confirm_game_start(find, *baseline, services.clock);
}

CommandAnswer launch_game(Session& session, const LaunchServices& services) {
  if (session.preview || session.is_screenshot_run() || session.busy.load()) {
    return std::unexpected(std::string(kLaunchUnavailable));
  }
  std::optional<std::string> game_folder;
  {
    auto installed = session.installed_game_folder.lock();
    if (!installed) return std::unexpected(installed.error());
    game_folder = **installed;
  }
  if (!game_folder) return std::unexpected(std::string(kFinishInstallationFirst));

  // The work blocks for up to half a minute; it gets a thread of its own
  // and copies of what it needs from the Session.
  try {
    auto work = std::async(std::launch::async, [assets = session.assets_folder, folder = *game_folder, &services] {
      return run_launch_work(assets, folder, services);
    });
    const auto outcome = work.get();
    if (!outcome) return std::unexpected(outcome.error());
    return Json(nullptr);
  } catch (const std::exception& error) {
    return std::unexpected(std::string(kLaunchWorkAborted) + ": " + error.what());
  } catch (...) {
    return std::unexpected(std::string(kLaunchWorkAborted));
  }
}

CommandAnswer launch_game(Session& session) {
  const LaunchServices services = system_launch_services();
  return launch_game(session, services);
}

}  // namespace installer
