#include "discovery/store_discovery.h"

#include <algorithm>

#include "discovery/key_values.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "text/ascii.h"
#include "text/path_rules.h"
#include "text/unicode.h"

namespace installer {
namespace {

using platform::RegistryKey;

// Links followed, the metadata says anything but a directory: a regular
// file, and equally a device, a pipe or a file behind a reparse point
// that the system resolves by itself.
bool is_existing_file(std::string_view path) {
  const auto kind = platform::file_kind(path);
  return kind && *kind != platform::FileKind::directory;
}

constexpr std::uint32_t kMaxRegistryTextBytes = 65536;

// Opens `path` under each registry root in order and hands each open key
// to `visit`; roots where the key cannot be opened are skipped.
template <typename Visit>
void for_each_root_key(const StoreSources& sources, std::u16string_view path, Visit visit) {
  for (const RegistryRootView& root : kRegistryRoots) {
    const auto key = sources.registry.open_key(root.root, path, root.view);
    if (key) visit(*key);
  }
}

void add_steam_uninstall_records(const GameRecord& record, const StoreSources& sources, const PathRules& rules,
                                 std::vector<GameCandidate>& out) {
  const std::u16string path =
      u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Steam App " + utf8_to_utf16(record.steam_app_id);
  for_each_root_key(sources, path, [&](const RegistryKey& key) {
    const auto location = read_registry_text(key, u"InstallLocation");
    if (location && rules.is_absolute(*location)) out.push_back({*location, std::string(kPlatformSteam)});
  });
}

std::vector<std::string> steam_folders(const StoreSources& sources, const PathRules& rules) {
  std::vector<std::string> folders;
  for_each_root_key(sources, u"Software\\Valve\\Steam", [&](const RegistryKey& key) {
    for (const std::u16string_view name : {u"SteamPath", u"InstallPath"}) {
      const auto folder = read_registry_text(key, name);
      if (folder && rules.is_absolute(*folder)) folders.push_back(*folder);
    }
  });
  return folders;
}

// The Steam folder itself, then the libraries of its library list.
std::vector<std::string> steam_libraries(const std::string& steam_folder, const PathRules& rules) {
  std::vector<std::string> libraries{steam_folder};
  const auto list = read_key_value_file(rules.join(steam_folder, "steamapps/libraryfolders.vdf"));
  if (!list) return libraries;
  for (std::string& library : steam_library_list(*list, rules)) libraries.push_back(std::move(library));
  return libraries;
}

// The game's folder in one library, when the library's manifest names it.
void add_library_candidate(const GameRecord& record, const std::string& library, const PathRules& rules,
                           std::vector<GameCandidate>& out) {
  const auto manifest = read_app_manifest(rules.join(library, "steamapps"), record.steam_app_id);
  if (!manifest) return;
  const KeyValueNode* app_state = find_key(*manifest, "AppState");
  const KeyValueNode* install_dir = app_state ? find_key(*app_state, "installdir") : nullptr;
  const std::string* name = install_dir ? install_dir->text() : nullptr;
  if (name == nullptr || name->empty() || !rules.is_plain_relative(*name)) return;
  out.push_back({rules.join(rules.join(library, "steamapps/common"), *name), std::string(kPlatformSteam)});
}

void add_steam_libraries(const GameRecord& record, const StoreSources& sources, const PathRules& rules,
                         std::vector<GameCandidate>& out) {
  for (const std::string& steam_folder : steam_folders(sources, rules)) {
    for (const std::string& library : steam_libraries(steam_folder, rules))
      add_library_candidate(record, library, rules, out);
  }
  // Steam for Linux reaches one library in several ways (~/.steam/steam
  // links to its data folder, and each list names its own folder too):
  // each real library is searched once.
  std::vector<std::string> seen;
  for (const std::string& steam_folder : linux_steam_folders(sources.linux_home)) {
    for (const std::string& library : steam_libraries(steam_folder, rules)) {
      auto real = platform::final_path(library);
      if (!real || std::ranges::find(seen, *real) != seen.end()) continue;
      seen.push_back(std::move(*real));
      add_library_candidate(record, library, rules, out);
    }
  }
}

// The text after the last dot of a file name; a leading dot starts no extension.
std::string_view extension_of(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

void add_epic_manifests(const StoreSources& sources, const PathRules& rules, std::vector<GameCandidate>& out) {
  if (!sources.program_data) return;
  const auto entries =
      platform::list_directory(rules.join(*sources.program_data, "Epic/EpicGamesLauncher/Data/Manifests"));
  if (!entries) return;
  for (const platform::DirectoryEntry& entry : *entries) {
    if (!equal_ascii_folded(extension_of(entry.name), "item")) continue;
    const auto manifest = read_store_json(entry.path);
    if (!manifest || !manifest->is_object()) continue;
    const auto incomplete = manifest->find("bIsIncompleteInstall");
    if (incomplete != manifest->end() && *incomplete != Json(false)) continue;
    const auto location = manifest->find("InstallLocation");
    if (location == manifest->end() || !location->is_string()) continue;
    const auto& folder = location->get_ref<const std::string&>();
    if (rules.is_absolute(folder)) out.push_back({folder, std::string(kPlatformEpic)});
  }
}

void add_gog_records(const StoreSources& sources, const PathRules& rules, std::vector<GameCandidate>& out) {
  for_each_root_key(sources, u"Software\\GOG.com\\Games", [&](const RegistryKey& games) {
    for (std::uint32_t index = 0;; ++index) {
      const auto name = games.subkey_name(index);
      if (!name) break;
      if (!utf16_to_utf8(*name)) continue;  // a name that is not valid UTF-16
      const auto game = games.open_subkey(*name);
      if (!game) continue;
      const auto folder = read_registry_text(*game, u"path");
      if (folder && rules.is_absolute(*folder)) out.push_back({*folder, std::string(kPlatformGog)});
    }
  });
}

// A GOG marker file "goggame-<digits>.info" whose gameId names the same
// digits, as a non-negative JSON integer or as a string.
bool holds_gog_marker(std::string_view folder) {
  const auto entries = platform::list_directory(folder);
  if (!entries) return false;
  constexpr std::string_view kStart = "goggame-";
  constexpr std::string_view kEnd = ".info";
  for (const platform::DirectoryEntry& entry : *entries) {
    const std::string name = fold_ascii(entry.name);
    if (name.size() <= kStart.size() + kEnd.size() || !name.starts_with(kStart) || !name.ends_with(kEnd)) continue;
    const std::string digits = name.substr(kStart.size(), name.size() - kStart.size() - kEnd.size());
    if (!is_ascii_digits(digits)) continue;
    const auto marker = read_store_json(entry.path);
    if (!marker || !marker->is_object()) continue;
    const auto id = marker->find("gameId");
    if (id == marker->end()) continue;
    const bool integer_match =
        (id->is_number_unsigned() || (id->is_number_integer() && id->get<std::int64_t>() >= 0)) &&
        std::to_string(id->get<std::uint64_t>()) == digits;
    const bool string_match = id->is_string() && id->get_ref<const std::string&>() == digits;
    if (integer_match || string_match) return true;
  }
  return false;
}

std::string classify_given_folder(const GameRecord& record, const std::string& folder,
                                  const std::vector<GameCandidate>& candidates, const PathRules& rules) {
  if (!has_validation_files(record.validation_files, folder)) return std::string(kPlatformUndetermined);
  if (const auto final_folder = platform::final_path(folder)) {
    for (const GameCandidate& candidate : candidates) {
      const auto final_candidate = platform::final_path(candidate.folder);
      if (final_candidate && rules.same_final_path(*final_candidate, *final_folder)) return candidate.platform;
    }
  }
  if (holds_gog_marker(folder)) return std::string(kPlatformGog);
  return std::string(kPlatformStandalone);
}

// A given folder must be absolute, start with a drive or UNC prefix and
// not name an existing file.
bool is_acceptable_folder_text(const std::string& folder, const PathRules& rules) {
  // A NUL would cut the path short at the system's door.
  if (folder.find('\0') != std::string::npos) return false;
  if (!rules.is_absolute(folder)) return false;
  if (is_existing_file(folder)) return false;
  return rules.has_drive_or_unc_prefix(folder);
}

}  // namespace

std::vector<std::string> steam_library_list(const KeyValueNode& list, const PathRules& rules) {
  std::vector<std::string> libraries;
  const KeyValueNode* folders = find_key(list, "libraryfolders");
  if (folders == nullptr || !folders->is_table()) return libraries;
  for (const KeyValueEntry& entry : folders->entries()) {
    if (!is_ascii_digits(entry.key)) continue;
    const std::string* path = entry.value.text();
    if (entry.value.is_table()) {
      const KeyValueNode* inner = find_key(entry.value, "path");
      path = inner ? inner->text() : nullptr;
    }
    if (path != nullptr && rules.is_absolute(*path)) libraries.push_back(*path);
  }
  return libraries;
}

std::optional<std::string> read_registry_text(const RegistryKey& key, std::u16string_view name) {
  const auto size = key.string_value_size(name);
  if (!size || *size < 2 || *size > kMaxRegistryTextBytes) return std::nullopt;
  const auto units = key.string_value(name, *size + (*size % 2));
  if (!units) return std::nullopt;
  std::u16string_view text(*units);
  text = text.substr(0, text.find(u'\0'));
  auto decoded = utf16_to_utf8(text);
  if (!decoded || decoded->empty()) return std::nullopt;
  return std::move(*decoded);
}

std::optional<Json> parse_store_json(std::string_view bytes) {
  if (!is_valid_utf8(bytes)) return std::nullopt;
  while (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  auto value = parse_json(bytes);
  if (!value) return std::nullopt;
  return std::move(*value);
}

std::optional<Json> read_store_json(std::string_view path) {
  const auto bytes = read_store_file(path);
  if (!bytes) return std::nullopt;
  return parse_store_json(*bytes);
}

bool has_validation_files(std::span<const std::string> validation_files, std::string_view folder) {
  const PathRules& rules = native_path_rules();
  if (!rules.is_absolute(folder) || platform::file_kind(folder) != platform::FileKind::directory) return false;
  if (validation_files.empty()) return false;
  for (const std::string& file : validation_files) {
    if (file.empty() || !rules.is_plain_relative(file)) return false;
    if (!is_existing_file(rules.join(folder, file))) return false;
  }
  return true;
}

std::vector<GameCandidate> collect_store_candidates(const GameRecord& record, const StoreSources& sources) {
  const PathRules& rules = native_path_rules();
  std::vector<GameCandidate> candidates;
  if (is_ascii_digits(record.steam_app_id)) {
    add_steam_uninstall_records(record, sources, rules, candidates);
    add_steam_libraries(record, sources, rules, candidates);
  }
  add_epic_manifests(sources, rules, candidates);
  add_gog_records(sources, rules, candidates);
  for (HeroicInstall& install : heroic_installs(sources.linux_home)) {
    const std::string_view label = install.runner == HeroicRunner::gog ? kPlatformGog : kPlatformEpic;
    candidates.push_back({std::move(install.folder), std::string(label)});
  }
  return candidates;
}

std::optional<GameCandidate> discover_game(const GameRecord& record, const std::optional<std::string>& folder,
                                           const StoreSources& sources) {
  const PathRules& rules = native_path_rules();
  if (folder && !is_acceptable_folder_text(*folder, rules)) return std::nullopt;
  const std::vector<GameCandidate> candidates = collect_store_candidates(record, sources);
  if (folder) return GameCandidate{*folder, classify_given_folder(record, *folder, candidates, rules)};
  for (const GameCandidate& candidate : candidates) {
    if (has_validation_files(record.validation_files, candidate.folder)) return candidate;
  }
  return std::nullopt;
}

StoreSources store_sources(const SystemServices& services) {
  return {*services.registry, services.environment_variable("ProgramData"),
          read_linux_home(services.environment_variable)};
}

}  // namespace installer
