#include "engine/game_processes.h"

#include <algorithm>

#include "kernel/wine.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "text/ascii.h"

namespace installer {
namespace {

constexpr std::string_view kFlatpakSteamHome = "/.var/app/com.valvesoftware.Steam";

// A Wine path that names `target` as seen from elsewhere than the host: from
// inside the Flatpak Steam, whose home is the host's
// ~/.var/app/com.valvesoftware.Steam (Z:\home\<user>\.local\share\Steam\... is
// the host's ~/.var/app/com.valvesoftware.Steam/.local/share/Steam/...), or
// through Proton's S: drive, the steamapps/common folder of the game's
// library (S:\<install folder>\game.exe).
bool names_from_elsewhere(std::string_view argument, std::string_view target) {
  const std::string program = from_wine_path(argument);
  const auto flatpak = target.find(kFlatpakSteamHome);
  if (program.starts_with('/') && flatpak != std::string_view::npos) {
    const std::string inside =
        std::string(target.substr(0, flatpak)) + std::string(target.substr(flatpak + kFlatpakSteamHome.size()));
    if (program == inside) return true;
  }
  const bool on_s = argument.size() > 3 && (argument[0] == 'S' || argument[0] == 's') && argument[1] == ':' &&
                    (argument[2] == '\\' || argument[2] == '/');
  if (!on_s) return false;
  std::string tail = "/steamapps/common/";
  for (const char c : argument.substr(3)) tail += c == '\\' ? '/' : c;
  return target.ends_with(tail);
}

// A Windows program run by Wine on Linux: the image is Wine's loader
// (wine, wine64, wine-preloader, wine64-preloader), and the command line's
// first argument the program's path in Wine's drive form.
bool is_run_by_wine(const platform::ProcessEntry& entry, std::string_view name, std::string_view target,
                    const ProcessQuery& processes) {
  if (!processes.program_argument || fold_ascii(entry.executable_name).find("wine") == std::string::npos) return false;
  const auto argument = processes.program_argument(entry.id);
  if (!argument) return false;
  if (names_from_elsewhere(*argument, target)) return true;
  std::string program = from_wine_path(*argument);
  if (!program.starts_with('/')) {
    // Another drive (C:\... of a game in a bottle or a Lutris prefix, or
    // one the player mapped): resolved as the game's prefix maps it.
    const auto prefix = enclosing_wine_prefix(target);
    auto in_prefix = prefix ? linux_path_in_prefix(*argument, *prefix) : std::nullopt;
    if (!in_prefix) return false;
    program = std::move(*in_prefix);
  }
  if (!same_executable_name(file_name_of(program), name)) return false;
  const auto resolved = platform::final_path(program);
  // Wine finds a file in any letter case; so does the path it shows.
  return resolved ? same_path(*resolved, target) : equal_ascii_folded(program, target);
}

// A program path in the folder as written or, links followed, as its final path.
bool program_in_folder(std::string_view folder, const std::string& program) {
  if (lies_inside_folded(folder, program)) return true;
  const auto resolved = platform::final_path(program);
  return resolved && lies_inside_folded(folder, *resolved);
}

}  // namespace

std::expected<ProcessIds, std::string> find_folder_processes(std::string_view folder, const ProcessQuery& processes) {
  const auto real = platform::final_path(folder);
  if (!real) return std::unexpected(std::string(kGameExecutableUnavailable));
  auto entries = processes.snapshot();
  if (!entries) return std::unexpected(std::string(kProcessCheckFailed) + entries.error());
  const auto prefix = enclosing_wine_prefix(*real);
  const std::uint32_t shell = platform::current_process_id();
  ProcessIds found;
  for (const auto& entry : *entries) {
    if (entry.id == shell) continue;
    const auto image = processes.image_path(entry.id);
    if (image && program_in_folder(*real, *image)) {
      found.push_back(entry.id);
      continue;
    }
    if (!processes.program_argument || fold_ascii(entry.executable_name).find("wine") == std::string::npos) continue;
    const auto argument = processes.program_argument(entry.id);
    if (!argument) continue;
    std::string program = from_wine_path(*argument);
    if (!program.starts_with('/')) {
      auto in_prefix = prefix ? linux_path_in_prefix(*argument, *prefix) : std::nullopt;
      if (!in_prefix) continue;
      program = std::move(*in_prefix);
    }
    if (program_in_folder(*real, program)) found.push_back(entry.id);
  }
  return found;
}

ProcessIds find_steam_reapers(std::string_view app_id, const std::vector<platform::ProcessEntry>& entries,
                              const ProcessQuery& processes) {
  ProcessIds found;
  if (!processes.command_line || app_id.empty()) return found;
  const std::string wanted = "AppId=" + std::string(app_id);
  for (const auto& entry : entries) {
    if (entry.executable_name != "reaper") continue;
    const auto arguments = processes.command_line(entry.id);
    if (!arguments) continue;
    const bool launched = std::ranges::find(*arguments, std::string_view("SteamLaunch")) != arguments->end();
    if (launched && std::ranges::find(*arguments, wanted) != arguments->end()) found.push_back(entry.id);
  }
  return found;
}

std::expected<ProcessIds, std::string> find_steam_game_processes(std::string_view executable, std::string_view app_id,
                                                                 const ProcessQuery& processes) {
  auto found = find_game_processes(executable, processes);
  if (!found) return found;
  auto entries = processes.snapshot();
  if (!entries) return std::unexpected(std::string(kProcessCheckFailed) + entries.error());
  for (const std::uint32_t id : find_steam_reapers(app_id, *entries, processes)) {
    if (std::ranges::find(*found, id) == found->end()) found->push_back(id);
  }
  return found;
}

bool same_executable_name(std::string_view a, std::string_view b) { return equal_ascii_folded(a, b); }

std::expected<ProcessIds, std::string> find_game_processes(std::string_view executable, const ProcessQuery& processes) {
  const auto target = platform::final_path(executable);
  if (!target) return std::unexpected(std::string(kGameExecutableUnavailable));
  auto entries = processes.snapshot();
  if (!entries) return std::unexpected(std::string(kProcessCheckFailed) + entries.error());
  const std::string name = file_name_of(*target);
  ProcessIds found;
  for (const auto& entry : *entries) {
    if (!same_executable_name(entry.executable_name, name)) {
      if (is_run_by_wine(entry, name, *target, processes)) found.push_back(entry.id);
      continue;
    }
    const auto image = processes.image_path(entry.id);
    if (!image) continue;
    const auto resolved = platform::final_path(*image);
    if (resolved && same_path(*resolved, *target)) found.push_back(entry.id);
  }
  return found;
}

std::expected<void, std::string> confirm_game_start(const std::function<std::expected<ProcessIds, std::string>()>& find,
                                                    std::span<const std::uint32_t> baseline,
                                                    const MonotonicClock& clock, const std::stop_token& stop,
                                                    std::chrono::seconds wait) {
  const auto deadline = clock.now() + wait;
  for (;;) {
    const auto ids = find();
    if (!ids) return std::unexpected(ids.error());
    const bool started =
        std::ranges::any_of(*ids, [&](std::uint32_t id) { return std::ranges::find(baseline, id) == baseline.end(); });
    if (started) return {};
    // Tested only after a look, so a start just before the deadline is seen.
    if (clock.now() >= deadline) return std::unexpected(std::string(kStartNotConfirmed));
    if (stop.stop_requested()) return std::unexpected(std::string(kLaunchWaitEnded));
    clock.sleep(kConfirmPollInterval);
  }
}

}  // namespace installer
