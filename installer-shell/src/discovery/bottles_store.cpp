/*
 * Finds the games in Bottles' bottles, the Wine each bottle runs with and the commands that start
 * a game. for_each_bottle gathers the bottles of the native and Flatpak folders, and both
 * bottles_games and bottle_wine walk them through it. bottles_games joins the recorded programs
 * with those found through shortcuts and resolves their folders inside the prefix. add_candidates
 * and launch_way each build that list anew and choose the folder through the same
 * bottles_game_folder, which is how a folder offered earlier is recognised at launch. Unreadable
 * bottles are skipped, but a runner that is not there is an error.
 */
#include "discovery/bottles_store.h"

#include <algorithm>
#include <array>

#include "discovery/shell_link.h"
#include "discovery/store_discovery.h"
#include "kernel/key_values.h"
#include "kernel/proton.h"
#include "kernel/wine.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "text/ascii.h"
#include "text/path_rules.h"

namespace installer {
namespace {

// Bottles' own folder, native then Flatpak, with bottles/ (or the custom
// bottles path) and runners/ in it.
struct BottlesData {
  std::string folder;
  bool flatpak;
};

// One bottle: where its folder is listed, where it lies (its prefix) and
// what its bottle.yml says.
struct FoundBottle {
  std::string listed_name;
  std::string prefix;
  BottleRecord record;
  // Points into the vector that for_each_bottle holds, so a FoundBottle must not outlive that
  // call.
  const BottlesData* data;
};

std::vector<BottlesData> bottles_data(const LinuxHome& home) {
  std::vector<BottlesData> found;
  if (const auto data = data_folder(home)) found.push_back({native_path_rules().join(*data, "bottles"), false});
  if (auto flatpak = under_home(home, ".var/app/" + std::string(kBottlesFlatpak) + "/data/bottles"))
    found.push_back({std::move(*flatpak), true});
  return found;
}

bool is_folder(const std::string& path) { return platform::file_kind(path) == platform::FileKind::directory; }

// The folder Bottles keeps its bottles in: data.yml's custom path when it
// is a folder outside the document portal (manager.py), else bottles/.
std::string bottles_folder(const BottlesData& data) {
  const PathRules& rules = native_path_rules();
  if (const auto bytes = read_store_file(rules.join(data.folder, "data.yml"))) {
    const auto custom = parse_bottles_data_path(*bytes);
    // Both parts are needed: "/run/user/1000/doc/ab12/bottles" counts as the portal,
    // "/run/user/1000/bottles" does not.
    const bool portal =
        custom && custom->find("/run/user/") != std::string::npos && custom->find("/doc/") != std::string::npos;
    if (custom && !portal && is_folder(*custom)) return *custom;
  }
  return rules.join(data.folder, "bottles");
}

void add_bottles_of(const BottlesData& data, std::vector<FoundBottle>& out) {
  const std::string folder = bottles_folder(data);
  if (!is_folder(folder)) return;
  auto entries = platform::list_directory(folder);
  if (!entries) return;
  // The order matters beyond the list's looks: when two entries lead to the same prefix,
  // bottle_wine takes the first one it meets.
  std::ranges::sort(*entries, {}, &platform::DirectoryEntry::name);
  const PathRules& rules = native_path_rules();
  for (const platform::DirectoryEntry& entry : *entries) {
    if (!is_folder(entry.path)) continue;
    std::string prefix = entry.path;
    // A bottle made elsewhere (check_bottles): its placeholder names it.
    if (const auto placeholder = read_store_file(rules.join(entry.path, "placeholder.yml"))) {
      auto target = parse_bottle_placeholder(*placeholder);
      // A placeholder without a usable path drops the entry, even if a bottle.yml lies beside it.
      if (!target) continue;
      prefix = std::move(*target);
    }
    const auto bytes = read_store_file(rules.join(prefix, "bottle.yml"));
    if (!bytes) continue;
    auto record = parse_bottle_record(*bytes);
    if (!record) continue;
    // The listed name stays that of the entry in the bottles folder, also when a placeholder moved
    // the prefix elsewhere; bottles_games falls back to it for a record without a Name.
    out.push_back({entry.name, std::move(prefix), std::move(*record), &data});
  }
}

template <typename Visit>
void for_each_bottle(const LinuxHome& home, Visit visit) {
  // `data` has to stay alive and unchanged until the last visit, because the bottles point into
  // it. A visit has no way to end the walk, so a caller that wants one bottle must ignore the rest
  // itself.
  const std::vector<BottlesData> data = bottles_data(home);
  std::vector<FoundBottle> bottles;
  for (const BottlesData& one : data) add_bottles_of(one, bottles);
  for (const FoundBottle& bottle : bottles) visit(bottle);
}

// The record only helps to choose among a program's folders. A program whose folders lack the
// validation files is still offered, with its own folder.
void add_candidates(const GameRecord& record, const StoreSources& sources, std::vector<GameCandidate>& out) {
  for (const BottlesGame& game : bottles_games(sources.linux_home))
    out.push_back({bottles_game_folder(game, record, sources.linux_home), std::string(kPlatformBottles)});
}

std::optional<LaunchWay> launch_way(std::string_view folder, const GameRecord& record, const StoreSources& sources) {
  const LinuxHome& home = sources.linux_home;
  // Folders are compared by their final paths, not by their text, and a folder that has none gets
  // no launch way.
  const auto real = platform::final_path(folder);
  if (!real) return std::nullopt;
  for (const BottlesGame& game : bottles_games(home)) {
    const auto game_real = platform::final_path(bottles_game_folder(game, record, home));
    // The first game with this folder wins, so two programs in one folder start as the one listed
    // earlier.
    if (!game_real || !native_path_rules().same_final_path(*game_real, *real)) continue;
    return LaunchWay{std::nullopt, bottles_commands(game), kBottlesLaunchFailed};
  }
  return std::nullopt;
}

// bottle_wine joins the name to the runners folder; a slash or ".." in it would lead out of that
// folder.
bool is_plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// A runner whose toolmanifest.vdf names Proton (utils/steam.py, is_proton).
bool is_proton_runner(const std::string& runner) {
  // A manifest that is missing or lacks the expected keys means an ordinary runner, not an error.
  // The search for "proton" minds the case.
  const auto manifest = read_key_value_file(native_path_rules().join(runner, "toolmanifest.vdf"));
  const KeyValueNode* body = manifest ? find_key(*manifest, "manifest") : nullptr;
  if (body == nullptr) return false;
  for (const char* key : {"compatmanager_layer_name", "commandline"}) {
    const KeyValueNode* value = find_key(*body, key);
    const std::string* text = value ? value->text() : nullptr;
    if (text != nullptr && text->find("proton") != std::string::npos) return true;
  }
  return false;
}

// Bottles' patterns for shortcuts that are no game (manager.py,
// get_programs: fnmatch on the lower-case file name).
bool is_ignored_shortcut(const std::string& executable) {
  // These parts match anywhere in the folded name, so "Uninstall.exe" is caught by "unins"; the
  // underscore counts only as the first character.
  constexpr std::array<std::string_view, 10> kInside{"installer", "unins", "setup",   "debug",    "report",
                                                     "crash",     "err",   "website", "web site", "user_manual"};
  const std::string name = fold_ascii(executable);
  if (name.starts_with('_') || name == "start") return true;
  return std::ranges::any_of(kInside, [&](std::string_view part) { return name.find(part) != std::string::npos; });
}

// Python's glob: names starting with a dot are passed over.
std::vector<platform::DirectoryEntry> visible_entries(const std::string& folder) {
  // A folder that cannot be listed counts as empty, so bottle_links need not check which of its
  // places exist.
  auto entries = platform::list_directory(folder);
  if (!entries) return {};
  std::erase_if(*entries, [](const platform::DirectoryEntry& entry) { return entry.name.starts_with('.'); });
  std::ranges::sort(*entries, {}, &platform::DirectoryEntry::name);
  return std::move(*entries);
}

// The .lnk files in `folder`, and in its subfolders too for `**`.
constexpr int kMaxShortcutDepth = 8;
// The starting folder has depth 0, and subfolders are read down to depth 8, which bounds the
// recursion whatever the tree looks like. A directory whose name ends in ".lnk" is entered or
// skipped as a directory, never taken as a shortcut.
void add_links(const std::string& folder, bool below, int depth, std::vector<std::string>& out) {
  for (const platform::DirectoryEntry& entry : visible_entries(folder)) {
    const auto kind = platform::file_kind(entry.path);
    if (kind == platform::FileKind::directory) {
      if (below && depth < kMaxShortcutDepth) add_links(entry.path, below, depth + 1, out);
    } else if (kind == platform::FileKind::regular_file && entry.name.ends_with(".lnk")) {
      out.push_back(entry.path);
    }
  }
}

std::vector<std::string> bottle_links(std::string_view prefix) {
  const PathRules& rules = native_path_rules();
  const std::string drive = rules.join(prefix, "drive_c");
  const std::string users = rules.join(drive, "users");
  std::vector<std::string> links;
  const auto user_folders = visible_entries(users);
  // Each place is walked for all users before the next place begins. The order counts, because
  // bottle_shortcut_programs keeps the first shortcut to an executable name: one on any Desktop
  // wins over one in a Start Menu.
  for (const auto& user : user_folders) add_links(rules.join(user.path, "Desktop"), false, 0, links);
  for (const auto& user : user_folders) add_links(rules.join(user.path, "Start Menu/Programs"), true, 0, links);
  add_links(rules.join(drive, "ProgramData/Microsoft/Windows/Start Menu/Programs"), true, 0, links);
  for (const auto& user : user_folders)
    add_links(rules.join(user.path, "AppData/Roaming/Microsoft/Windows/Start Menu/Programs"), true, 0, links);
  return links;
}

// A shortcut's file is far below this.
constexpr std::size_t kMaxShortcutBytes = std::size_t{1} << 20;

}  // namespace

// `executables` is the caller's list by value, and it grows with each program accepted here, so
// the one search rejects both recorded programs and repeated shortcuts.
std::vector<BottleProgram> bottle_shortcut_programs(std::string_view prefix, std::vector<std::string> executables) {
  std::vector<BottleProgram> programs;
  for (const std::string& link : bottle_links(prefix)) {
    const auto bytes = platform::read_file_head(platform::to_path(link), kMaxShortcutBytes);
    const auto target = bytes ? shell_link_target(*bytes) : std::nullopt;
    if (!target) continue;
    const auto slash = target->rfind('\\');
    // The last backslash must come after a drive and its colon; a target without such a folder
    // part is passed over.
    if (slash == std::string::npos || slash < 2) continue;
    const std::string executable = target->substr(slash + 1);
    if (executable.empty() || is_ignored_shortcut(executable)) continue;
    // The full path of the file is resolved here, not a folder; the same mapping serves both. A
    // shortcut left behind by a removed game ends at this check.
    const auto file = bottle_folder_in_prefix(*target, prefix);
    if (!file || platform::file_kind(*file) != platform::FileKind::regular_file) continue;
    if (std::ranges::find(executables, executable) != executables.end()) continue;
    executables.push_back(executable);
    // Only the last extension goes: "Ashen.v2.exe" becomes "Ashen.v2". The folder of
    // "C:\Games\Ashen.exe" is "C:\Games", and that of "C:\Ashen.exe" keeps its slash as "C:\".
    const auto dot = executable.rfind('.');
    programs.push_back({dot == std::string::npos ? executable : executable.substr(0, dot),
                        target->substr(0, slash == 2 ? 3 : slash), executable});
  }
  return programs;
}

std::optional<std::string> bottle_folder_in_prefix(std::string_view folder, std::string_view prefix) {
  const PathRules& rules = native_path_rules();
  if (rules.is_absolute(folder)) return std::string(folder);
  const bool on_c = folder.size() >= 3 && (folder[0] == 'C' || folder[0] == 'c') && folder[1] == ':' &&
                    (folder[2] == '\\' || folder[2] == '/');
  // Other drives, and text in no drive form at all, are left to linux_path_in_prefix, which may
  // give nothing.
  if (!on_c) return linux_path_in_prefix(folder, prefix);
  // With the prefix /b, "C:\Games\Ashen" becomes /b/drive_c/Games/Ashen, and a bare "C:\" becomes
  // /b/drive_c itself. Letter case is kept as written.
  std::string rest;
  for (const char c : folder.substr(3)) rest += c == '\\' ? '/' : c;
  const std::string drive = rules.join(prefix, "drive_c");
  return rest.empty() ? drive : rules.join(drive, rest);
}

std::string bottles_wine_missing(std::string_view runner) {
  return "Не найден Wine «" + std::string(runner) +
         "», с которым Bottles запускает игру. Установите его в Bottles: другой Wine обновил бы префикс игры";
}

std::expected<std::optional<std::string>, std::string> bottle_wine(const LinuxHome& home, std::string_view prefix) {
  const PathRules& rules = native_path_rules();
  const auto real = platform::final_path(prefix);
  if (!real) return std::optional<std::string>();
  // The start value means "no Wine to name"; it stands when no bottle matches or when the visit
  // returns early.
  std::expected<std::optional<std::string>, std::string> wine = std::optional<std::string>();
  bool seen = false;
  for_each_bottle(home, [&](const FoundBottle& bottle) {
    const auto bottle_real = platform::final_path(bottle.prefix);
    if (seen || !bottle_real || !rules.same_final_path(*bottle_real, *real)) return;
    // Set before the runner is looked at, so a matching bottle with no usable runner name settles
    // the answer and a later match cannot change it.
    seen = true;
    const std::string& name = bottle.record.runner;
    if (!is_plain_name(name) || name.starts_with("sys-")) return;
    std::string runner = rules.join(rules.join(bottle.data->folder, "runners"), name);
    // Steam's Protons serve as runners by their folder's name too
    // (manager.py, check_runners: external runners).
    if (!is_folder(runner)) {
      const auto protons = find_protons(home);
      const auto steams = std::ranges::find(protons, name, &ProtonTool::name);
      // Without such a Proton `runner` keeps its path in the runners folder, and the file check at
      // the end reports it as missing.
      if (steams != protons.end()) runner = rules.parent(steams->script).value_or(runner);
    }
    std::string binaries = runner;
    if (is_proton_runner(runner)) {
      if (is_folder(rules.join(runner, "dist")))
        binaries = rules.join(runner, "dist");
      else if (is_folder(rules.join(runner, "files")))
        binaries = rules.join(runner, "files");
    }
    std::string found = rules.join(binaries, "bin/wine");
    // The 64-bit file is preferred only where it exists: "bin/wine64" if present, else the check
    // below still tries "bin/wine".
    if (bottle.record.arch == "win64" && platform::file_kind(found + "64") == platform::FileKind::regular_file)
      found += "64";
    if (platform::file_kind(found) == platform::FileKind::regular_file)
      wine = std::optional<std::string>(std::move(found));
    else
      wine = std::unexpected(bottles_wine_missing(name));
  });
  return wine;
}

std::vector<BottlesGame> bottles_games(const LinuxHome& home) {
  std::vector<BottlesGame> games;
  for_each_bottle(home, [&](const FoundBottle& bottle) {
    const std::string name = bottle.record.name.empty() ? bottle.listed_name : bottle.record.name;
    std::vector<BottleProgram> programs = bottle.record.programs;
    // Recorded executables go along so that a shortcut to the same file name is not listed twice.
    // A program recorded without one adds an empty string, which matches nothing, since shortcuts
    // with an empty file name are dropped.
    std::vector<std::string> executables;
    executables.reserve(programs.size());
    for (const BottleProgram& program : programs) executables.push_back(program.executable);
    for (BottleProgram& shortcut : bottle_shortcut_programs(bottle.prefix, std::move(executables)))
      programs.push_back(std::move(shortcut));
    for (const BottleProgram& program : programs) {
      auto folder = bottle_folder_in_prefix(program.folder, bottle.prefix);
      if (!folder) continue;
      games.push_back({name, program.name, std::move(*folder), bottle.prefix, bottle.data->flatpak});
    }
  });
  return games;
}

std::vector<std::string> bottles_game_folders(const BottlesGame& game, const LinuxHome& home) {
  const PathRules& rules = native_path_rules();
  const std::string drive = rules.join(game.prefix, "drive_c");
  // The program's own folder goes in unchecked, so the list is never empty and back() always has
  // an element.
  std::vector<std::string> folders{game.folder};
  // With the prefix /b, a program in /b/drive_c/Ashen/Binaries/Win64 gives that folder, then
  // Binaries, then Ashen, and stops because the next parent is drive_c.
  for (int up = 0; up < kBottlesFoldersUp; ++up) {
    auto parent = rules.parent(folders.back());
    // A parent that has no parent itself is the root, which is not offered.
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
  // This fallback does not mean the game was found there; a caller that needs the validation files
  // must check for them.
  return game.folder;
}

std::vector<LauncherCommand> bottles_commands(const BottlesGame& game) {
  // Each name is an argument of its own, so spaces in a bottle's or program's name need no quoting
  // here.
  std::vector<std::string> run{"run", "-b", game.bottle, "-p", game.program};
  if (!game.flatpak) return {{"bottles-cli", std::move(run)}};
  // The first "run" belongs to flatpak and the one appended after the application's name to
  // bottles-cli: flatpak run --command=bottles-cli com.usebottles.bottles run -b Games -p Ashen.
  std::vector<std::string> arguments{"run", "--command=bottles-cli", std::string(kBottlesFlatpak)};
  arguments.insert(arguments.end(), run.begin(), run.end());
  return {{"flatpak", std::move(arguments)}};
}

const Store& bottles_store() {
  // The row is static, so the returned reference stays valid for the whole run.
  static constexpr Store kRow{"Bottles", kPlatformBottles, add_candidates, launch_way};
  return kRow;
}

}  // namespace installer
