/*
 * Finds the package's game among the stores' records, or labels a folder the user gave.
 * discover_game gathers candidates from the store table, then either returns the first one holding
 * all validation files or compares the given folder with them. The helpers that read registry text
 * and JSON turn each failure into nullopt, which lets a store drop one bad record and go on.
 * store_sources builds the view of the system that all of this reads through.
 */
#include "discovery/store_discovery.h"

#include <algorithm>

#include "kernel/key_values.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "text/ascii.h"
#include "text/path_rules.h"
#include "text/unicode.h"

namespace installer {
namespace {

// A registry without keys.
class EmptyRegistry final : public platform::Registry {
 public:
  std::unique_ptr<platform::RegistryKey> open_key(platform::RegistryRoot /*root*/, std::u16string_view /*path*/,
                                                  platform::RegistryView /*view*/) const override {
    // A null key is what for_each_root_key skips, so stores see a registry where nothing is
    // installed.
    return nullptr;
  }
};

using platform::RegistryKey;

// Links followed, the metadata says anything but a directory: a regular
// file, and equally a device, a pipe or a file behind a reparse point
// that the system resolves by itself.
bool is_existing_file(std::string_view path) {
  // A path whose kind cannot be determined, such as a missing one, counts as no file.
  const auto kind = platform::file_kind(path);
  return kind && *kind != platform::FileKind::directory;
}

constexpr std::uint32_t kMaxRegistryTextBytes = 65536;

// A GOG marker file "goggame-<digits>.info" whose gameId names the same
// digits, as a non-negative JSON integer or as a string.
bool holds_gog_marker(std::string_view folder) {
  const auto entries = platform::list_directory(folder);
  if (!entries) return false;
  constexpr std::string_view kStart = "goggame-";
  constexpr std::string_view kEnd = ".info";
  for (const platform::DirectoryEntry& entry : *entries) {
    // Folding makes the match ignore ASCII case: "GOGGAME-123.INFO" is accepted too.
    const std::string name = fold_ascii(entry.name);
    // The two fixed parts take 13 characters. Requiring more leaves at least one for the digits
    // and keeps the length computed below from wrapping.
    if (name.size() <= kStart.size() + kEnd.size() || !name.starts_with(kStart) || !name.ends_with(kEnd)) continue;
    const std::string digits = name.substr(kStart.size(), name.size() - kStart.size() - kEnd.size());
    if (!is_ascii_digits(digits)) continue;
    const auto marker = read_store_json(entry.path);
    if (!marker || !marker->is_object()) continue;
    const auto id = marker->find("gameId");
    if (id == marker->end()) continue;
    // The sign is tested before the unsigned read, which would turn a negative id into a huge
    // number. The comparison is textual: for "goggame-007.info" the integer 7 does not match,
    // while the string "007" does.
    const bool integer_match =
        (id->is_number_unsigned() || (id->is_number_integer() && id->get<std::int64_t>() >= 0)) &&
        std::to_string(id->get<std::uint64_t>()) == digits;
    const bool string_match = id->is_string() && id->get_ref<const std::string&>() == digits;
    if (integer_match || string_match) return true;
  }
  return false;
}

// The order of the tests matters. Without the validation files the folder is undetermined, even if
// a store lists it; next a store's record decides, and only then the GOG marker. What remains is a
// standalone game.
std::string classify_given_folder(const GameRecord& record, const std::string& folder,
                                  const std::vector<GameCandidate>& candidates, const PathRules& rules) {
  if (!has_validation_files(record.validation_files, folder)) return std::string(kPlatformUndetermined);
  // Both sides are resolved, so a folder reached through a link still matches its record. If the
  // given folder cannot be resolved, the store comparison is skipped and the marker test still
  // runs.
  if (const auto final_folder = platform::final_path(folder)) {
    for (const GameCandidate& candidate : candidates) {
      const auto final_candidate = platform::final_path(candidate.folder);
      if (final_candidate && rules.same_final_path(*final_candidate, *final_folder)) return candidate.store;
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
  // A folder that does not exist passes here; it is later labelled undetermined instead of being
  // refused.
  if (is_existing_file(folder)) return false;
  return rules.has_drive_or_unc_prefix(folder);
}

}  // namespace

std::optional<std::string> read_registry_text(const RegistryKey& key, std::u16string_view name) {
  const auto size = key.string_value_size(name);
  // Sizes are in bytes, so 2 is a single UTF-16 unit. The upper limit is tested before the value
  // is requested, which bounds the read.
  if (!size || *size < 2 || *size > kMaxRegistryTextBytes) return std::nullopt;
  // An odd size is rounded up to whole units: 5 bytes are requested as 6.
  const auto units = key.string_value(name, *size + (*size % 2));
  if (!units) return std::nullopt;
  std::u16string_view text(*units);
  // Without a NUL, find gives npos and the whole text is kept.
  text = text.substr(0, text.find(u'\0'));
  auto decoded = utf16_to_utf8(text);
  if (!decoded || decoded->empty()) return std::nullopt;
  return std::move(*decoded);
}

std::optional<Json> parse_store_json(std::string_view bytes) {
  // The encoding is checked before the marks are dropped, which works because a byte-order mark is
  // itself valid UTF-8.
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
  // An undeterminable kind compares unequal to directory, so a missing folder fails here.
  if (!rules.is_absolute(folder) || platform::file_kind(folder) != platform::FileKind::directory) return false;
  // Without this test an empty list would pass the loop below and any existing directory would
  // count as the game's.
  if (validation_files.empty()) return false;
  for (const std::string& file : validation_files) {
    // One unusable entry fails the whole check; skipping it would accept a folder on weaker
    // evidence.
    if (file.empty() || !rules.is_plain_relative(file)) return false;
    if (!is_existing_file(rules.join(folder, file))) return false;
  }
  return true;
}

// Each row appends to the shared list, so table order becomes candidate order. Duplicates across
// stores are kept, and both users of the list take the first match.
std::vector<GameCandidate> collect_store_candidates(const GameRecord& record, const StoreSources& sources) {
  std::vector<GameCandidate> candidates;
  for (const Store* store : store_table()) store->add_candidates(record, sources, candidates);
  return candidates;
}

std::optional<GameCandidate> discover_game(const GameRecord& record, const std::optional<std::string>& folder,
                                           const StoreSources& sources) {
  const PathRules& rules = native_path_rules();
  // Refused text returns before any store is read.
  if (folder && !is_acceptable_folder_text(*folder, rules)) return std::nullopt;
  const std::vector<GameCandidate> candidates = collect_store_candidates(record, sources);
  // A given folder is never replaced by a candidate: the stores only supply its label, and even a
  // folder without the game's files comes back, as undetermined.
  if (folder) return GameCandidate{*folder, classify_given_folder(record, *folder, candidates, rules)};
  for (const GameCandidate& candidate : candidates) {
    if (has_validation_files(record.validation_files, candidate.folder)) return candidate;
  }
  return std::nullopt;
}

StoreSources store_sources(const SystemServices& services) {
  // Services without a registry (a test's, Linux's stand-ins) read none.
  static const EmptyRegistry no_registry;
  const EnvironmentReader& environment = services.environment_variable;
  // The result holds a reference to the registry, not a copy, which is why the empty one is
  // static. A registry supplied by the services must outlive the returned sources.
  return {services.registry != nullptr ? *services.registry : no_registry, environment, read_linux_home(environment)};
}

}  // namespace installer
