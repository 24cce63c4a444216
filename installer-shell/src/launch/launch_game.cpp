#include "launch/launch_game.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "engine/program_image.h"
#include "kernel/package.h"
#include "kernel/page_commands.h"
#include "kernel/wine.h"
#include "platform/shell_open.h"

namespace installer {

LaunchServices launch_services(const SystemServices& services, std::stop_token stop) {
  const auto discover = [&services](const GameRecord& record, const std::string& folder) {
    return discover_game(record, std::optional<std::string>(folder), store_sources(services));
  };
  return {services, discover, std::move(stop)};
}

bool game_needs_missing_32_bit_wine(const std::string& executable, const StoreLookups& stores) {
  const auto found = wine_for_program(executable, executable, stores);
  if (!found) return false;
  const std::optional<WineSetup>& wine = *found;
  if (!wine.has_value() || !is_32_bit_program(executable).value_or(false)) return false;
  return is_wine_prefix_made(wine->prefix) && !prefix_runs_32_bit(wine->prefix);
}

std::expected<void, std::string> start_through_launcher(const LaunchWay& way, const SystemServices& system) {
  const std::unexpected<std::string> failed(std::string(way.failure));
  if (way.address) {
    auto opened = system.open_with_shell(*way.address);
    if (opened) return {};
    // Without a desktop shell an elevated run starts no launcher itself.
    if (opened.error() == platform::kNoDesktopShell) return std::unexpected(opened.error());
  }
  const auto path = system.environment_variable ? system.environment_variable("PATH") : std::nullopt;
  for (const LauncherCommand& command : way.commands) {
    const auto program =
        native_path_rules().is_absolute(command.program) ? command.program : find_on_path(path, command.program);
    if (!program) continue;
    if (system.start_launcher && system.start_launcher(*program, command.arguments)) return {};
    return failed;
  }
  return failed;
}

std::expected<void, std::string> run_launch_work(const std::string& assets_folder, const std::string& game_folder,
                                                 const LaunchServices& services) {
  const auto package = read_package(assets_folder);
  if (!package) return std::unexpected(package.error().text);
  const auto record = package->game_record();
  if (!record) return std::unexpected(record.error());

  const auto found = services.discover(*record, game_folder);
  if (!found) return std::unexpected(std::string(kGameFolderUnavailable));
  const auto executable = resolve_game_executable(found->folder, package->executable());
  if (!executable) return std::unexpected(executable.error());
  const auto launch_way = store_launch_way(*found, *record, store_sources(services.system));
  // The game's program, or any program of its folder: a game's own
  // launcher may start the real one under another name.
  const auto find = [&]() -> std::expected<ProcessIds, std::string> {
    auto ids = launch_way && launch_way->reaper_app_id
                   ? find_steam_game_processes(*executable, *launch_way->reaper_app_id, services.system.processes)
                   : find_game_processes(*executable, services.system.processes);
    if (!ids) return ids;
    if (const auto in_folder = find_folder_processes(found->folder, services.system.processes)) {
      for (const std::uint32_t id : *in_folder)
        if (std::ranges::find(*ids, id) == ids->end()) ids->push_back(id);
    }
    return ids;
  };
  const auto baseline = find();
  if (!baseline) return std::unexpected(baseline.error());

  // The handler's and the launcher's own errors say nothing useful to the
  // player; an elevated run without a desktop shell says itself why
  // nothing started.
  const auto failure = [](const std::string& error, std::string_view text) {
    return std::unexpected(error == platform::kNoDesktopShell ? error : std::string(text));
  };
  if (launch_way) {
    if (auto started = start_through_launcher(*launch_way, services.system); !started) {
      return failure(started.error(), launch_way->failure);
    }
  } else {
    if (game_needs_missing_32_bit_wine(*executable, services.system.stores))
      return std::unexpected(std::string(kWine32MissingForGame));
    const auto working_folder = containing_folder(*executable);
    if (!working_folder) return std::unexpected(std::string(kLaunchFolderUnavailable));
    const auto started = services.system.start_program(*executable, *working_folder);
    if (!started) return failure(started.error(), std::string(kGameStartFailed) + started.error());
  }
  return confirm_game_start(find, *baseline, services.system.clock, services.stop,
                            launch_way ? kLauncherConfirmDeadline : kConfirmDeadline);
}

CommandAnswer launch_game(Session& session, const LaunchServices& services) {
  if (session.options.preview || session.is_screenshot_run() || session.busy.load()) {
    return std::unexpected(std::string(kLaunchUnavailable));
  }
  std::optional<std::string> game_folder;
  {
    auto installed = session.installed_game_folder.lock();
    if (!installed) return std::unexpected(installed.error());
    game_folder = **installed;
  }
  if (!game_folder) return std::unexpected(std::string(kFinishInstallationFirst));

  // The work blocks this worker thread for up to half a minute (two minutes
  // on Linux for a start through a store's launcher).
  try {
    const auto outcome = run_launch_work(session.options.assets_folder, *game_folder, services);
    if (!outcome) return std::unexpected(outcome.error());
    return Json(nullptr);
  } catch (const std::exception& error) {
    return std::unexpected(std::string(kLaunchWorkAborted) + ": " + error.what());
  } catch (...) {
    return std::unexpected(std::string(kLaunchWorkAborted));
  }
}

CommandAnswer launch_game(const page_protocol::LaunchGame::Args& /*args*/, CommandContext& context) {
  return launch_game(context.session, launch_services(context.services, context.stop));
}

}  // namespace installer
