#include "discovery/lutris_store.h"

#include <utility>

#include "platform/database.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "text/ascii.h"
#include "text/path_rules.h"

namespace installer {
namespace {

constexpr std::string_view kFlatpak = "net.lutris.Lutris";
constexpr std::string_view kInstalledGames = "SELECT id, directory FROM games WHERE installed = 1 ORDER BY id";
constexpr std::string_view kGameConfigs =
    "SELECT directory, configpath FROM games WHERE installed = 1 AND configpath IS NOT NULL ORDER BY id";
// A config is far below this; a larger file is no config of Lutris'.
constexpr std::size_t kMaxConfigBytes = std::size_t{1} << 20;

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

std::vector<std::optional<std::string>> lutris_records(const LinuxHome& home) {
  return {
      joined(data_folder(home), "lutris/pga.db"),
      under_home(home, ".var/app/" + std::string(kFlatpak) + "/data/lutris/pga.db"),
  };
}

// A configpath is a bare file name: it never leads out of the folder.
bool is_config_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// Whether the real `path` is `folder` or lies below it.
bool at_or_below(const std::string& path, const std::string& folder) {
  const PathRules& rules = native_path_rules();
  std::string at = path;
  while (true) {
    if (rules.same_final_path(at, folder)) return true;
    auto parent = rules.parent(at);
    if (!parent) return false;
    at = std::move(*parent);
  }
}

// The final path of `path`, or of the nearest folder above it that exists
// (a file the engine is yet to write lies where its folder lies).
std::optional<std::string> nearest_final_path(std::string_view path) {
  const PathRules& rules = native_path_rules();
  if (!rules.is_absolute(path)) return std::nullopt;
  std::string at(path);
  while (true) {
    if (auto real = platform::final_path(at)) return real;
    auto parent = rules.parent(at);
    if (!parent) return std::nullopt;
    at = std::move(*parent);
  }
}

std::optional<std::string> config_prefix(const LinuxHome& home, const std::string& name) {
  const std::string file = name + ".yml";
  for (const std::string& folder : lutris_config_folders(home)) {
    const std::string path = native_path_rules().join(folder, file);
    if (platform::file_kind(path) != platform::FileKind::regular_file) continue;
    const auto bytes = platform::read_file_head(platform::to_path(path), kMaxConfigBytes);
    if (!bytes) continue;
    return parse_lutris_game_prefix(*bytes, home.home.value_or(""));
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> lutris_config_folders(const LinuxHome& home) {
  return existing_distinct_folders({
      joined(data_folder(home), "lutris/games"),
      under_home(home, ".config/lutris/games"),
      under_home(home, ".var/app/" + std::string(kFlatpak) + "/data/lutris/games"),
  });
}

std::optional<std::string> lutris_game_prefix(const LinuxHome& home, std::string_view path) {
  const auto real = nearest_final_path(path);
  if (!real) return std::nullopt;
  for (const auto& record : lutris_records(home)) {
    if (!record || platform::file_kind(*record) != platform::FileKind::regular_file) continue;
    const auto rows = platform::read_database_rows(platform::to_path(*record), kGameConfigs);
    if (!rows) continue;
    for (const platform::DatabaseRow& row : *rows) {
      if (row.size() != 2) continue;
      const std::string folder = row[0].value_or("");
      const std::string config = row[1].value_or("");
      if (!native_path_rules().is_absolute(folder)) continue;
      const auto game_real = platform::final_path(folder);
      if (!game_real || !at_or_below(*real, *game_real)) continue;
      if (!is_config_name(config)) return std::nullopt;
      return config_prefix(home, config);
    }
  }
  return std::nullopt;
}

std::vector<LutrisGame> lutris_games(const LinuxHome& home) {
  std::vector<LutrisGame> games;
  for (const auto& record : lutris_records(home)) {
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
