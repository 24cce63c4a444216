/*
 * Turns the database rows and YAML configs of the native and the Flatpak Lutris into one list of
 * games, and answers from that list where a package may be installed, how to start it, and which
 * prefix and Wine belong to it. lutris_games builds the list through add_games_of, and no result
 * is kept, so each question that starts from a folder or prefix reads the records again. Two kinds
 * of path comparison are used: by text while walking up from a program, and by final path when a
 * caller's folder is matched to a game. Where several games match, the first in list order
 * decides.
 */
#include "discovery/lutris_store.h"

#include <utility>

#include "discovery/store_discovery.h"
#include "kernel/key_values.h"
#include "kernel/wine.h"
#include "platform/database.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "text/ascii.h"
#include "text/path_rules.h"

namespace installer {
namespace {

// add_games_of takes the columns by position, so their order here and its check for three columns
// must change together. The order by id makes the first match predictable when two games of one
// Lutris share a folder.
constexpr std::string_view kInstalledGames =
    "SELECT id, directory, configpath FROM games WHERE installed = 1 ORDER BY id";
// A config is far below this; a larger file is no config of Lutris'.
constexpr std::size_t kMaxConfigBytes = std::size_t{1} << 20;

// An unknown base folder stays nullopt instead of turning the tail into a relative path, which
// would be looked up from the working directory.
std::optional<std::string> joined(const std::optional<std::string>& base, std::string_view tail) {
  if (!base) return std::nullopt;
  return native_path_rules().join(*base, tail);
}

// The result is relative to the home folder and is meant for under_home: "data/lutris" gives
// ".var/app/net.lutris.Lutris/data/lutris".
std::string flatpak_folder(std::string_view tail) {
  return ".var/app/" + std::string(kLutrisFlatpak) + "/" + std::string(tail);
}

// One Lutris' pga.db (lutris/settings.py, DB_PATH).
std::optional<std::string> lutris_record(const LinuxHome& home, bool flatpak) {
  return flatpak ? under_home(home, flatpak_folder("data/lutris/pga.db")) : joined(data_folder(home), "lutris/pga.db");
}

// A configpath is a bare file name: it never leads out of the folder.
bool is_config_name(std::string_view name) {
  // A row without a configpath arrives here as an empty name, which would otherwise make
  // read_config look for a file called ".yml".
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// The root keeps its slash: "/games/x//" becomes "/games/x", while "/" stays "/" and never becomes
// an empty text.
std::string without_trailing_slashes(std::string path) {
  while (path.size() > 1 && path.ends_with('/')) path.pop_back();
  return path;
}

// Whether `path` is `folder` or lies below it, as texts.
bool lies_in(const std::string& path, const std::string& folder) {
  // Comparing whole folders on the way up, not a text prefix, keeps "/games/foobar" from counting
  // as inside "/games/foo". Links are not resolved, which suits walk_limit, because the walk it
  // bounds also goes by text.
  const PathRules& rules = native_path_rules();
  const std::string wanted = without_trailing_slashes(folder);
  std::string at = without_trailing_slashes(path);
  while (true) {
    if (at == wanted) return true;
    auto parent = rules.parent(at);
    if (!parent || *parent == at) return false;
    at = std::move(*parent);
  }
}

// Whether the real `path` is `folder` or lies below it.
bool at_or_below(const std::string& path, const std::string& folder) {
  // Unlike lies_in, each step compares final paths, so both arguments must already be resolved, as
  // lutris_game_prefix does before calling.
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
  // With only /games/x present, "/games/x/new/data.bin" gives the final path of /games/x. A
  // relative path is refused, since its parents would depend on the working directory.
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

std::optional<LutrisGameConfig> read_config(const LinuxHome& home, bool flatpak, const std::string& name) {
  if (!is_config_name(name)) return std::nullopt;
  const std::string file = name + ".yml";
  // The first regular file that can be read decides. If it is malformed the result is nullopt, and
  // the same name in the next folder is not tried; only an absent or unreadable file moves the
  // search on.
  for (const std::string& folder : lutris_config_folders(home, flatpak)) {
    const std::string path = native_path_rules().join(folder, file);
    if (platform::file_kind(path) != platform::FileKind::regular_file) continue;
    const auto bytes = platform::read_file_head(platform::to_path(path), kMaxConfigBytes);
    if (!bytes) continue;
    return parse_lutris_game_config(*bytes, home.home.value_or(""));
  }
  return std::nullopt;
}

// lutris/runners/runner.py, game_path: the directory, `~` expanded.
std::string expanded_directory(std::string directory, const LinuxHome& home) {
  // An empty result stands for "no directory", which the callers test with empty(). "~" and "~/"
  // give the home folder itself and "~/Games/x" joins "Games/x" to it, while "~user/x" is not
  // absolute and so comes out empty.
  const PathRules& rules = native_path_rules();
  if (directory == "~" || directory.starts_with("~/")) {
    if (!home.home || !rules.is_absolute(*home.home)) return {};
    directory = directory.size() <= 2 ? *home.home : rules.join(*home.home, std::string_view(directory).substr(2));
  }
  return rules.is_absolute(directory) ? directory : std::string();
}

void add_games_of(const LinuxHome& home, const DatabaseReader& database, bool flatpak, std::vector<LutrisGame>& games) {
  const auto record = lutris_record(home, flatpak);
  if (!record || platform::file_kind(*record) != platform::FileKind::regular_file) return;
  const auto rows = database(platform::to_path(*record), kInstalledGames);
  if (!rows) return;
  const PathRules& rules = native_path_rules();
  for (const platform::DatabaseRow& row : *rows) {
    if (row.size() != 3) continue;
    LutrisGame game{row[0].value_or(""), expanded_directory(row[1].value_or(""), home)};
    game.flatpak = flatpak;
    // The id becomes part of the address handed to the start command in launch_way, so a value
    // that is not made of digits drops the row.
    if (!is_ascii_digits(game.id)) continue;
    // A game whose config is absent or malformed is still kept when it has a directory; it then
    // has no program, prefix or Wine version.
    if (auto config = read_config(home, flatpak, row[2].value_or(""))) {
      // lutris/runners/wine.py, game_exe: relative to the game's path.
      if (config->exe && rules.is_absolute(*config->exe))
        game.program = std::move(config->exe);
      else if (config->exe && !game.directory.empty())
        game.program = rules.join(game.directory, *config->exe);
      game.prefix = std::move(config->prefix);
      game.wine_version = std::move(config->wine_version);
      game.custom_wine = std::move(config->custom_wine);
    }
    // Later steps need at least one of the two as a starting point for finding the game's folder.
    if (game.directory.empty() && !game.program) continue;
    games.push_back(std::move(game));
  }
}

// The folder no walk goes above: the directory or the prefix when the
// program lies in them.
std::optional<std::string> walk_limit(const LutrisGame& game, const std::string& program) {
  // The directory is preferred over the prefix when the program lies in both. nullopt tells
  // lutris_game_folder to stop at the home folder or the root instead.
  if (!game.directory.empty() && lies_in(program, game.directory)) return game.directory;
  if (game.prefix && lies_in(program, *game.prefix)) return game.prefix;
  return std::nullopt;
}

// The folders a game's files may lie in: its directory and its program's.
std::vector<std::string> game_roots(const LutrisGame& game) {
  std::vector<std::string> roots;
  if (!game.directory.empty()) roots.push_back(game.directory);
  if (game.program) {
    if (auto folder = native_path_rules().parent(*game.program)) roots.push_back(std::move(*folder));
  }
  return roots;
}

// The game's folder, else where its record and config put it.
std::optional<std::string> candidate_folder(const LutrisGame& game, const GameRecord& record,
                                            std::string_view home_folder) {
  // add_candidates and launch_way both choose the folder here, so a folder offered as a candidate
  // is found again when the game is to be started. The two fallbacks are not checked for
  // validation files.
  if (auto folder = lutris_game_folder(game, record.validation_files, home_folder)) return folder;
  if (!game.directory.empty()) return game.directory;
  if (!game.program) return std::nullopt;
  return native_path_rules().parent(*game.program);
}

void add_candidates(const GameRecord& record, const StoreSources& sources, std::vector<GameCandidate>& out) {
  const std::string home_folder = sources.linux_home.home.value_or("");
  // The games of both Lutris are offered without filtering by title or removing repeated folders.
  for (const LutrisGame& game : lutris_games(sources.linux_home, sources.database)) {
    if (auto folder = candidate_folder(game, record, home_folder))
      out.push_back({std::move(*folder), std::string(kPlatformLutris)});
  }
}

std::optional<LaunchWay> launch_way(std::string_view folder, const GameRecord& record, const StoreSources& sources) {
  // Both sides are resolved before the comparison, so a folder reached through a link still finds
  // its game. A folder that has no final path has no launch way.
  const auto real = platform::final_path(folder);
  if (!real) return std::nullopt;
  const std::string home_folder = sources.linux_home.home.value_or("");
  for (const LutrisGame& game : lutris_games(sources.linux_home, sources.database)) {
    const auto found = candidate_folder(game, record, home_folder);
    const auto game_real = found ? platform::final_path(*found) : std::nullopt;
    if (!game_real || !native_path_rules().same_final_path(*game_real, *real)) continue;
    // The address alone could reach the other Lutris, whose ids are its own.
    std::string address = "lutris:rungameid/" + game.id;
    // For id 7 the native command is "lutris lutris:rungameid/7" and the Flatpak one is "flatpak
    // run net.lutris.Lutris lutris:rungameid/7".
    LauncherCommand command = game.flatpak ? LauncherCommand{"flatpak", {"run", std::string(kLutrisFlatpak), address}}
                                           : LauncherCommand{"lutris", {address}};
    return LaunchWay{std::nullopt, {std::move(command)}, kLutrisLaunchFailed};
  }
  return std::nullopt;
}

bool is_file(const std::string& path) { return platform::file_kind(path) == platform::FileKind::regular_file; }

// A Proton build's Wine (lutris/util/wine/proton.py, get_proton_wine_path).
std::optional<std::string> proton_wine(const std::string& folder) {
  const PathRules& rules = native_path_rules();
  for (const char* tail : {"dist/bin/wine", "files/bin/wine"}) {
    std::string wine = rules.join(folder, tail);
    if (is_file(wine)) return wine;
  }
  return std::nullopt;
}

// Where Lutris looks for a Proton build of that name
// (_iter_proton_locations): its runners/wine, then Steam's libraries.
std::optional<std::string> proton_folder(const std::string& runners, const std::string& version,
                                         const LinuxHome& home) {
  // The build is recognised by a regular file named "proton" in its folder, and the runners folder
  // wins over Steam's libraries when both hold the version. The version is joined as one folder
  // name; parse_lutris_game_config has already refused names with a slash.
  const PathRules& rules = native_path_rules();
  std::vector<std::string> places{runners};
  for (const std::string& steam : linux_steam_folders(home)) {
    for (const std::string& library : steam_libraries(steam, rules))
      places.push_back(rules.join(steamapps_folder(library, rules), "common"));
  }
  for (const std::string& place : places) {
    std::string folder = rules.join(place, version);
    if (is_file(rules.join(folder, "proton"))) return folder;
  }
  return std::nullopt;
}

}  // namespace

std::string lutris_wine_missing(std::string_view version) {
  return "Не найден Wine «" + std::string(version) +
         "», с которым Lutris запускает игру. Установите его в Lutris: другой Wine обновил бы префикс игры";
}

std::expected<std::optional<std::string>, std::string> lutris_game_wine(const LutrisGame& game, const LinuxHome& home) {
  using Found = std::expected<std::optional<std::string>, std::string>;
  // This reads wine_version without a check, so it may be called only after the test below has
  // ruled out a missing version.
  const auto found = [&](std::string path) -> Found {
    if (is_file(path)) return std::optional<std::string>(std::move(path));
    return std::unexpected(lutris_wine_missing(*game.wine_version));
  };
  // Success holding nullopt means "no particular Wine", which callers must keep apart from the
  // error, meaning that a named Wine was not found.
  if (!game.wine_version || *game.wine_version == "system" || *game.wine_version == "ge-proton")
    return std::optional<std::string>();
  const std::string& version = *game.wine_version;
  if (version == "winehq-devel") return found("/opt/wine-devel/bin/wine");
  if (version == "winehq-staging") return found("/opt/wine-staging/bin/wine");
  if (version == "wine-development") return found("/usr/lib/wine-development/wine");
  if (version == "custom") return found(game.custom_wine.value_or(""));
  // The game's own Lutris decides the data folder, so a Flatpak game is not given a runner that
  // only the native Lutris has.
  const auto data =
      game.flatpak ? under_home(home, flatpak_folder("data/lutris")) : joined(data_folder(home), "lutris");
  if (!data) return std::unexpected(lutris_wine_missing(version));
  const PathRules& rules = native_path_rules();
  const std::string runners = rules.join(*data, "runners/wine");
  // Proton is tested first because its builds can lie in the same runners folder as plain Wine
  // ones. Once a Proton folder is found, a missing Wine inside it is an error and bin/wine is not
  // tried.
  if (const auto proton = proton_folder(runners, version, home)) {
    if (auto wine = proton_wine(*proton)) return std::optional<std::string>(std::move(*wine));
    return std::unexpected(lutris_wine_missing(version));
  }
  return found(rules.join(rules.join(runners, version), "bin/wine"));
}

std::expected<std::optional<std::string>, std::string> lutris_prefix_wine(const LinuxHome& home,
                                                                          std::string_view prefix) {
  const auto real = platform::final_path(prefix);
  if (!real) return std::optional<std::string>();
  for (const LutrisGame& game : lutris_games(home)) {
    auto game_prefix = game.prefix;
    // A config may name no prefix, so the one around the program is used instead. A game with
    // neither cannot match and is passed over.
    if (!game_prefix && game.program) game_prefix = enclosing_wine_prefix(*game.program);
    const auto game_real = game_prefix ? platform::final_path(*game_prefix) : std::nullopt;
    // The first game with this prefix settles the answer, even when that answer is the
    // missing-Wine error; a later game sharing the prefix is not asked.
    if (game_real && native_path_rules().same_final_path(*game_real, *real)) return lutris_game_wine(game, home);
  }
  return std::optional<std::string>();
}

std::optional<std::string> parse_lutris_game_prefix(std::string_view bytes, std::string_view home_folder) {
  auto config = parse_lutris_game_config(bytes, home_folder);
  if (!config) return std::nullopt;
  return std::move(config->prefix);
}

std::vector<std::string> lutris_config_folders(const LinuxHome& home, bool flatpak) {
  if (flatpak)
    return existing_distinct_folders({under_home(home, flatpak_folder("config/lutris/games")),
                                      under_home(home, flatpak_folder("data/lutris/games"))});
  return existing_distinct_folders(
      {joined(config_folder(home), "lutris/games"), joined(data_folder(home), "lutris/games")});
}

std::optional<std::string> lutris_game_folder(const LutrisGame& game, std::span<const std::string> validation_files,
                                              std::string_view home_folder) {
  if (!game.program) {
    if (!game.directory.empty() && has_validation_files(validation_files, game.directory)) return game.directory;
    return std::nullopt;
  }
  const PathRules& rules = native_path_rules();
  // For the program /games/x/drive_c/app/app.exe and the directory /games/x, the walk tries
  // /games/x/drive_c/app, then /games/x/drive_c, then /games/x, and ends there.
  const auto limit = walk_limit(game, *game.program);
  const std::string home = without_trailing_slashes(std::string(home_folder));
  auto start = rules.parent(*game.program);
  if (!start) return std::nullopt;
  std::string folder = without_trailing_slashes(std::move(*start));
  while (true) {
    // Without a limit, the home folder and the root are refused before their files are looked at,
    // so validation files lying loose there never make them the game's folder.
    if (!limit && (folder == "/" || folder == home)) return std::nullopt;
    if (has_validation_files(validation_files, folder)) return folder;
    // This comes after the file check so that the limit itself can still be the answer. Both sides
    // lose their trailing slashes, or the walk could miss the limit and go above it.
    if (limit && folder == without_trailing_slashes(*limit)) return std::nullopt;
    auto parent = rules.parent(folder);
    if (!parent || *parent == folder) return std::nullopt;
    folder = without_trailing_slashes(std::move(*parent));
  }
}

std::optional<std::string> lutris_game_prefix(const LinuxHome& home, std::string_view path) {
  const auto real = nearest_final_path(path);
  if (!real) return std::nullopt;
  for (const LutrisGame& game : lutris_games(home)) {
    for (const std::string& root : game_roots(game)) {
      const auto root_real = platform::final_path(root);
      // The first game containing the path decides, even if its config names no prefix; the result
      // is then nullopt and later games are not searched.
      if (root_real && at_or_below(*real, *root_real)) return game.prefix;
    }
  }
  return std::nullopt;
}

std::vector<LutrisGame> lutris_games(const LinuxHome& home, const DatabaseReader& database) {
  std::vector<LutrisGame> games;
  // Native games come first, so they win when both Lutris know the same folder. Ids may repeat
  // between the two databases, and the flatpak flag tells such games apart.
  add_games_of(home, database, false, games);
  add_games_of(home, database, true, games);
  return games;
}

const Store& lutris_store() {
  // The row is static, so the returned reference stays valid for callers that keep it.
  static constexpr Store kRow{"Lutris", kPlatformLutris, add_candidates, launch_way};
  return kRow;
}

}  // namespace installer
