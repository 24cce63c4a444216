// The itch app. butler, its helper, keeps one row per installed game (a
// "cave") in butler.db under the app's data folder (itch.io's own
// documentation, github.com/itchio/itch at its docs/installing/dependencies.md:
// %APPDATA%\itch on Windows, ~/.config/itch on Linux; the database is
// db/butler.db there). A cave's folder is its custom install folder when set,
// else its install location's path joined with its install folder name
// (github.com/itchio/butler at 2daee6fca898bbd960d215ef12f4094a4601d798,
// database/models/cave.go, Cave.GetInstallFolder; install_location.go at
// 78ca0772940af8aeeda57a7b817bad89d9ac6ecb, GetInstallFolder). The app
// publishes no address that starts a game, so its games start by
// themselves.
#include "discovery/itch_store.h"

#include "kernel/linux_home.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "text/path_rules.h"

namespace installer {
namespace {

// Every cave with its custom folder, its folder name and its location's
// path (NULL when the location is gone).
constexpr std::string_view kCaveFolders =
    "SELECT caves.custom_install_folder, caves.install_folder_name, install_locations.path "
    "FROM caves LEFT JOIN install_locations ON install_locations.id = caves.install_location_id "
    "ORDER BY caves.id";

constexpr std::string_view kItchFlatpak = "io.itch.itch";

std::optional<std::string> cave_folder(const platform::DatabaseRow& row) {
  const PathRules& rules = native_path_rules();
  if (row.size() != 3) return std::nullopt;
  const std::string custom = row[0].value_or("");
  if (!custom.empty()) return rules.is_absolute(custom) ? std::optional(custom) : std::nullopt;
  const std::string name = row[1].value_or("");
  const std::string location = row[2].value_or("");
  if (name.empty() || !rules.is_plain_relative(name) || !rules.is_absolute(location)) return std::nullopt;
  return rules.join(location, name);
}

void add_candidates(const GameRecord& /*record*/, const StoreSources& sources, std::vector<GameCandidate>& out) {
  for (const std::string& record : itch_records(sources)) {
    for (std::string& folder : itch_game_folders(record, sources.database))
      out.push_back({std::move(folder), std::string(kPlatformItch)});
  }
}

}  // namespace

std::vector<std::string> itch_records(const StoreSources& sources) {
  const PathRules& rules = native_path_rules();
  std::vector<std::string> records;
  // APPDATA is a Windows machine's; the Linux home is empty there.
  if (const auto app_data = sources.variable("APPDATA"); app_data && rules.is_absolute(*app_data))
    records.push_back(rules.join(*app_data, "itch/db/butler.db"));
  if (const auto config = config_folder(sources.linux_home))
    records.push_back(rules.join(*config, "itch/db/butler.db"));
  if (const auto flatpak =
          under_home(sources.linux_home, ".var/app/" + std::string(kItchFlatpak) + "/config/itch/db/butler.db"))
    records.push_back(*flatpak);
  return records;
}

std::vector<std::string> itch_game_folders(const std::string& record, const DatabaseReader& database) {
  std::vector<std::string> folders;
  if (platform::file_kind(record) != platform::FileKind::regular_file) return folders;
  const auto rows = database(platform::to_path(record), kCaveFolders);
  if (!rows) return folders;
  for (const platform::DatabaseRow& row : *rows) {
    if (auto folder = cave_folder(row)) folders.push_back(std::move(*folder));
  }
  return folders;
}

const Store& itch_store() {
  static constexpr Store kRow{"itch", kPlatformItch, add_candidates, nullptr};
  return kRow;
}

}  // namespace installer
