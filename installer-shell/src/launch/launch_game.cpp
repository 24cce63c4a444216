#include "launch/launch_game.h"

#include <exception>
#include <utility>

#include "kernel/package.h"
#include "platform/shell_open.h"

namespace installer {

LaunchServices launch_services(const SystemServices& services, std::stop_token stop) {
  const auto discover = [&services](const GameRecord& record, const std::string& folder) {
    return discover_game(record, std::optional<std::string>(folder), store_sources(services));
  };
  return {services, discover, std::move(stop)};
}

std::optional<std::string> steam_launch_address(std::string_view platform_label, std::string_view steam_app_id) {
  if (platform_label != kPlatformSteam || !is_ascii_digits(steam_app_id)) return std::nullopt;
  return "steam://run/" + std::string(steam_app_id);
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
  const auto steam_address = steam_launch_address(found->platform, record->steam_app_id);

  const auto find = [&] { return find_game_processes(*executable, services.system.processes); };
  const auto baseline = find();
  if (!baseline) return std::unexpected(baseline.error());

  // On Linux a GOG or Epic game that Heroic installed starts through Heroic.
  const bool heroic_label = found->platform == kPlatformGog || found->platform == kPlatformEpic;
  const auto heroic_address =
      !steam_address && heroic_label
          ? heroic_launch_address(found->folder,
                                  found->platform == kPlatformGog ? HeroicRunner::gog : HeroicRunner::legendary,
                                  heroic_installs(read_linux_home(services.system.environment_variable)))
          : std::nullopt;

  // The handler's own error says nothing useful to the player; an elevated
  // run without a desktop shell says itself why nothing started.
  const auto failure = [](const std::string& error, std::string_view text) {
    return std::unexpected(error == platform::kNoDesktopShell ? error : std::string(text));
  };
  if (steam_address) {
    if (auto opened = services.system.open_with_shell(*steam_address); !opened) {
      return failure(opened.error(), kSteamLaunchFailed);
    }
  } else if (heroic_address) {
    if (auto opened = services.system.open_with_shell(*heroic_address); !opened) {
      return failure(opened.error(), kHeroicLaunchFailed);
    }
  } else {
    const auto working_folder = containing_folder(*executable);
    if (!working_folder) return std::unexpected(std::string(kLaunchFolderUnavailable));
    const auto started = services.system.start_program(*executable, *working_folder);
    if (!started) return failure(started.error(), std::string(kGameStartFailed) + started.error());
  }
  return confirm_game_start(find, *baseline, services.system.clock, services.stop);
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

  // The work blocks this worker thread for up to half a minute.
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

}  // namespace installer
