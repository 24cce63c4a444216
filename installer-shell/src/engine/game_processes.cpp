#include "engine/game_processes.h"

#include <algorithm>

#include "kernel/wine.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "text/ascii.h"

namespace installer {
namespace {

// A Windows program run by Wine on Linux: the image is Wine's loader
// (wine, wine64, wine-preloader, wine64-preloader), and the command line's
// first argument the program's path in Wine's drive form.
bool is_run_by_wine(const platform::ProcessEntry& entry, std::string_view name, std::string_view target,
                    const ProcessQuery& processes) {
  if (!processes.program_argument || fold_ascii(entry.executable_name).find("wine") == std::string::npos) return false;
  const auto argument = processes.program_argument(entry.id);
  if (!argument) return false;
  const std::string program = from_wine_path(*argument);
  if (!same_executable_name(file_name_of(program), name)) return false;
  const auto resolved = platform::final_path(program);
  return resolved && same_path(*resolved, target);
}

}  // namespace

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
