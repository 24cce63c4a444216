#include "discovery/bottles_store.h"

#include <algorithm>

#include "discovery/store_discovery.h"
#include "kernel/key_values.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "text/path_rules.h"

namespace installer {
namespace {

// The folder holding each bottle, with whether it is the Flatpak's.
struct BottlesFolder {
  std::optional<std::string> path;
  bool flatpak;
};

void add_bottles_of(const BottlesFolder& bottles, std::vector<BottlesGame>& out) {
  if (!bottles.path || platform::file_kind(*bottles.path) != platform::FileKind::directory) return;
  auto entries = platform::list_directory(*bottles.path);
  if (!entries) return;
  std::ranges::sort(*entries, {}, &platform::DirectoryEntry::name);
  const PathRules& rules = native_path_rules();
  for (const platform::DirectoryEntry& entry : *entries) {
    if (platform::file_kind(entry.path) != platform::FileKind::directory) continue;
    const auto bytes = read_store_file(rules.join(entry.path, "bottle.yml"));
    if (!bytes) continue;
    auto record = parse_bottle_record(*bytes);
    if (!record) continue;
    const std::string bottle = record->name.empty() ? entry.name : record->name;
    for (BottleProgram& program : record->programs)
      out.push_back({bottle, std::move(program.name), std::move(program.folder), entry.path, bottles.flatpak});
  }
}

void add_candidates(const GameRecord& record, const StoreSources& sources, std::vector<GameCandidate>& out) {
  for (const BottlesGame& game : bottles_games(sources.linux_home))
    out.push_back({bottles_game_folder(game, record, sources.linux_home), std::string(kPlatformBottles)});
}

std::optional<LaunchWay> launch_way(std::string_view folder, const GameRecord& record, const LinuxHome& home) {
  const auto real = platform::final_path(folder);
  if (!real) return std::nullopt;
  for (const BottlesGame& game : bottles_games(home)) {
    const auto game_real = platform::final_path(bottles_game_folder(game, record, home));
    if (!game_real || !native_path_rules().same_final_path(*game_real, *real)) continue;
    return LaunchWay{std::nullopt, bottles_commands(game), kBottlesLaunchFailed};
  }
  return std::nullopt;
}

// Bottles' data folders, native then Flatpak: bottles/ and runners/ in each.
std::vector<std::optional<std::string>> bottles_data(const LinuxHome& home) {
  const auto data = data_folder(home);
  return {
      data ? std::optional(native_path_rules().join(*data, "bottles")) : std::nullopt,
      under_home(home, ".var/app/" + std::string(kBottlesFlatpak) + "/data/bottles"),
  };
}

bool is_plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

std::optional<std::string> bottle_wine(const LinuxHome& home, std::string_view prefix) {
  const PathRules& rules = native_path_rules();
  const auto real = platform::final_path(prefix);
  if (!real) return std::nullopt;
  const auto parent = rules.parent(*real);
  if (!parent) return std::nullopt;
  for (const auto& data : bottles_data(home)) {
    if (!data) continue;
    const auto bottles = platform::final_path(rules.join(*data, "bottles"));
    if (!bottles || !rules.same_final_path(*bottles, *parent)) continue;
    const auto bytes = read_store_file(rules.join(*real, "bottle.yml"));
    if (!bytes) return std::nullopt;
    const auto record = parse_bottle_record(*bytes);
    if (!record || !is_plain_name(record->runner)) return std::nullopt;
    std::string wine = rules.join(rules.join(rules.join(*data, "runners"), record->runner), "bin/wine");
    if (platform::file_kind(wine) != platform::FileKind::regular_file) return std::nullopt;
    return wine;
  }
  return std::nullopt;
}

std::vector<BottlesGame> bottles_games(const LinuxHome& home) {
  std::vector<BottlesGame> games;
  bool flatpak = false;  // the second is the Flatpak's
  for (const std::optional<std::string>& data : bottles_data(home)) {
    if (data) add_bottles_of({native_path_rules().join(*data, "bottles"), flatpak}, games);
    flatpak = true;
  }
  return games;
}

std::vector<std::string> bottles_game_folders(const BottlesGame& game, const LinuxHome& home) {
  const PathRules& rules = native_path_rules();
  const std::string drive = rules.join(game.prefix, "drive_c");
  std::vector<std::string> folders{game.folder};
  for (int up = 0; up < kBottlesFoldersUp; ++up) {
    auto parent = rules.parent(folders.back());
    if (!parent || !rules.parent(*parent)) break;  // the root
    if (*parent == drive || *parent == game.prefix || (home.home && *parent == *home.home)) break;
    folders.push_back(std::move(*parent));
  }
  return folders;
}

std::string bottles_game_folder(const BottlesGame& game, const GameRecord& record, const LinuxHome& home) {
  for (std::string& folder : bottles_game_folders(game, home)) {
    if (has_validation_files(record.validation_files, folder)) return std::move(folder);
  }
  return game.folder;
}

std::vector<LauncherCommand> bottles_commands(const BottlesGame& game) {
  std::vector<std::string> run{"run", "-b", game.bottle, "-p", game.program};
  if (!game.flatpak) return {{"bottles-cli", std::move(run)}};
  std::vector<std::string> arguments{"run", "--command=bottles-cli", std::string(kBottlesFlatpak)};
  arguments.insert(arguments.end(), run.begin(), run.end());
  return {{"flatpak", std::move(arguments)}};
}

const Store& bottles_store() {
  static constexpr Store kRow{"Bottles", kPlatformBottles, add_candidates, launch_way};
  return kRow;
}

}  // namespace installer
