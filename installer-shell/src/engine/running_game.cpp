#include "engine/running_game.h"

#include <optional>

#include "engine/game_executable.h"
#include "engine/game_processes.h"
#include "kernel/package.h"
#include "kernel/wine.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "text/ascii.h"

namespace installer {
namespace {

// Whether a program path lies in the game folder as written or, links
// followed, as its final path.
bool program_in_folder(std::string_view folder, const std::string& program) {
  if (lies_inside_folded(folder, program)) return true;
  const auto resolved = platform::final_path(program);
  return resolved && lies_inside_folded(folder, *resolved);
}

// A Windows program run by Wine on Linux: the image is Wine's loader, the
// first argument the program's path in Wine's drive form.
bool wine_runs_from_folder(const platform::ProcessEntry& entry, std::string_view folder,
                           const ProcessQuery& processes) {
  if (!processes.program_argument || fold_ascii(entry.executable_name).find("wine") == std::string::npos) return false;
  const auto argument = processes.program_argument(entry.id);
  return argument && program_in_folder(folder, from_wine_path(*argument));
}

// The file name of the package's executable, or empty without a usable one.
std::string executable_name(const std::string& assets_folder) {
  const auto package = read_package(assets_folder);
  if (!package) return {};
  const auto elements = executable_elements(package->executable());
  return elements ? elements->back() : std::string();
}

}  // namespace

std::expected<bool, std::string> game_is_running(const std::string& assets_folder, std::string_view game_folder,
                                                 const ProcessQuery& processes) {
  const auto folder = platform::final_path(game_folder);
  if (!folder) return false;
  const std::string name = executable_name(assets_folder);
  auto entries = processes.snapshot();
  if (!entries) return std::unexpected(std::string(kRunningGameCheckFailed) + entries.error());
  // The shell itself may have been unpacked into the game folder.
  const std::uint32_t shell = platform::current_process_id();
  for (const auto& entry : *entries) {
    if (entry.id == shell) continue;
    const auto image = processes.image_path(entry.id);
    if (!image) {
      // Another account's process, or a protected one: its name is all there is.
      if (!name.empty() && same_executable_name(entry.executable_name, name)) return true;
      continue;
    }
    if (program_in_folder(*folder, *image) || wine_runs_from_folder(entry, *folder, processes)) return true;
  }
  return false;
}

}  // namespace installer
