#include "discovery/lutris_store.h"

#include "platform/database.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "text/ascii.h"
#include "text/path_rules.h"

namespace installer {
namespace {

constexpr std::string_view kFlatpak = "net.lutris.Lutris";
constexpr std::string_view kInstalledGames = "SELECT id, directory FROM games WHERE installed = 1 ORDER BY id";

std::optional<std::string> joined(const std::optional<std::string>& base, std::string_view tail) {
  if (!base) return std::nullopt;
  return native_path_rules().join(*base, tail);
}

void add_candidates(const GameRecord& /*record*/, const StoreSources& sources, std::vector<GameCandidate>& out) {
  for (LutrisGame& game : lutris_games(sources.linux_home))
    out.push_back({std::move(game.folder), std::string(kPlatformLutris)});
}

std::optional<LaunchWay> launch_way(std::string_view folder, const GameRecord& /*record*/, const LinuxHome& home) {
  const auto real = platform::final_path(folder);
  if (!real) return std::nullopt;
  for (const LutrisGame& game : lutris_games(home)) {
    const auto game_real = platform::final_path(game.folder);
    if (!game_real || !native_path_rules().same_final_path(*game_real, *real)) continue;
    std::string address = "lutris:rungameid/" + game.id;
    std::vector<LauncherCommand> commands{{"lutris", {address}}};
    const auto flatpak = under_home(home, ".var/app/" + std::string(kFlatpak));
    if (flatpak && platform::file_kind(*flatpak) == platform::FileKind::directory)
      commands.push_back({"flatpak", {"run", std::string(kFlatpak), address}});
    return LaunchWay{address, std::move(commands), kLutrisLaunchFailed};
  }
  return std::nullopt;
}

}  // namespace

std::vector<LutrisGame> lutris_games(const LinuxHome& home) {
  std::vector<LutrisGame> games;
  const std::vector<std::optional<std::string>> records = {
      joined(data_folder(home), "lutris/pga.db"),
      under_home(home, ".var/app/" + std::string(kFlatpak) + "/data/lutris/pga.db"),
  };
  for (const auto& record : records) {
    if (!record || platform::file_kind(*record) != platform::FileKind::regular_file) continue;
    const auto rows = platform::read_database_rows(platform::to_path(*record), kInstalledGames);
    if (!rows) continue;
    for (const platform::DatabaseRow& row : *rows) {
      if (row.size() != 2) continue;
      const std::string id = row[0].value_or("");
      const std::string folder = row[1].value_or("");
      if (!is_ascii_digits(id) || !native_path_rules().is_absolute(folder)) continue;
      games.push_back({id, folder});
    }
  }
  return games;
}

const Store& lutris_store() {
  static constexpr Store kRow{"Lutris", kPlatformLutris, add_candidates, launch_way};
  return kRow;
}

}  // namespace installer
