// Finding the game's folder from the stores' records (Steam, the Epic Games
// Launcher, GOG) and classifying a folder the user gave. Readers of store
// records are silent: a missing or malformed record only drops that source.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/key_values.h"
#include "discovery/linux_stores.h"
#include "kernel/package.h"
#include "kernel/system_services.h"
#include "platform/registry.h"
#include "text/json.h"
#include "text/path_rules.h"

namespace installer {

inline constexpr std::string_view kPlatformSteam = "Steam";
inline constexpr std::string_view kPlatformEpic = "EGS";
inline constexpr std::string_view kPlatformGog = "GOG";
inline constexpr std::string_view kPlatformStandalone = "Отдельная игра";
inline constexpr std::string_view kPlatformUndetermined = "Не определена";

struct GameCandidate {
  std::string folder;    // as the record holds it, or the given text unchanged
  std::string platform;  // one of the labels above
  friend bool operator==(const GameCandidate&, const GameCandidate&) = default;
};

struct RegistryRootView {
  platform::RegistryRoot root;
  platform::RegistryView view;
};

// The registry roots searched, always in this order: the current user's
// hive, then the machine's 32-bit view, then its 64-bit view.
inline constexpr std::array<RegistryRootView, 3> kRegistryRoots{{
    {platform::RegistryRoot::current_user, platform::RegistryView::default_view},
    {platform::RegistryRoot::local_machine, platform::RegistryView::wow64_32},
    {platform::RegistryRoot::local_machine, platform::RegistryView::wow64_64},
}};

// Where discovery reads the stores' records: a registry, the value of the
// environment variable ProgramData and, on Linux, the user's folders.
struct StoreSources {
  const platform::Registry& registry;
  std::optional<std::string> program_data;
  LinuxHome linux_home{};
};

// The sources as the services give them now (the environment is read
// afresh; the user's folders only where paths follow POSIX rules).
StoreSources store_sources(const SystemServices& services);

// With no folder: the first store candidate that holds all validation
// files. With a folder (already trimmed): nullopt when it is not an
// acceptable folder text, else the folder text unchanged with its label.
std::optional<GameCandidate> discover_game(const GameRecord& record, const std::optional<std::string>& folder,
                                           const StoreSources& sources);

// Every store candidate in collection order: Steam uninstall records,
// Steam libraries (the registry's Steam folders, then Steam for Linux's),
// Epic manifests, GOG registry records, then Heroic's Epic and GOG records.
std::vector<GameCandidate> collect_store_candidates(const GameRecord& record, const StoreSources& sources);

// The libraries a parsed "libraryfolders.vdf" names, in key order. Both
// list forms are read: numbered keys holding the path text (older clients)
// and numbered tables holding "path" (newer ones); only paths absolute
// under `rules` are kept.
std::vector<std::string> steam_library_list(const KeyValueNode& list, const PathRules& rules);

// True when the folder is an absolute, existing directory and every entry
// of a non-empty list is a plain relative path naming a file in it (links
// followed, anything that is not a directory counts as a file).
bool has_validation_files(std::span<const std::string> validation_files, std::string_view folder);

// A string value of at least 2 and at most 65536 bytes, cut at its first
// NUL and strictly decoded; nullopt for anything else, and for "".
std::optional<std::string> read_registry_text(const platform::RegistryKey& key, std::u16string_view name);

// A JSON file in UTF-8; leading byte-order marks are dropped. nullopt when
// it cannot be read or parsed.
std::optional<Json> read_store_json(std::string_view path);
std::optional<Json> parse_store_json(std::string_view bytes);

}  // namespace installer
