// What a store is to the installer: the label the page shows for its games,
// the reader of its records (which games it installed, and where) and how
// those games start. Every store is one row of `store_table`: discovery
// collects the candidates by walking the table in order, and the game's
// start walks it again for the first row of the found label that knows the
// folder. A store's record readers are silent: a missing or malformed record
// only drops that source.
#pragma once

#include <array>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/linux_home.h"
#include "kernel/package.h"
#include "platform/database.h"
#include "platform/registry.h"
#include "text/json.h"

namespace installer {

inline constexpr std::string_view kPlatformSteam = "Steam";
inline constexpr std::string_view kPlatformEpic = "EGS";
inline constexpr std::string_view kPlatformGog = "GOG";
inline constexpr std::string_view kPlatformStandalone = "Отдельная игра";
inline constexpr std::string_view kPlatformUndetermined = "Не определена";

struct GameCandidate {
  std::string folder;  // as the record holds it, or the given text unchanged
  std::string store;   // a store's label, or one of the two above (the page's "platform")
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

// The rows a fixed query gives on a database file (read-only, never
// locking against its owner), or the reader's error.
using DatabaseReader = std::function<std::expected<std::vector<platform::DatabaseRow>, std::string>(
    const std::filesystem::path& file, std::string_view query)>;

// Everything a store reads, for finding its games and for starting them:
// the registry, the environment (any variable by name: on Windows the
// user's and the system's folders, APPDATA, LOCALAPPDATA, ProgramData,
// ProgramFiles(x86) and the rest), the Linux user's folders (read from the
// same environment) and the database reader. The program builds it from
// the system (`store_sources`); tests hand one stand-in.
struct StoreSources {
  const platform::Registry& registry;
  EnvironmentReader environment;
  LinuxHome linux_home{};
  DatabaseReader database = platform::read_database_rows;

  // The variable `name`, nullopt when it is unset or empty.
  std::optional<std::string> variable(std::string_view name) const {
    if (!environment) return std::nullopt;
    auto value = environment(name);
    if (value && value->empty()) return std::nullopt;
    return value;
  }
};

// Opens `path` under each registry root in order and hands each open key
// to `visit`; roots where the key cannot be opened are skipped.
template <typename Visit>
void for_each_root_key(const StoreSources& sources, std::u16string_view path, Visit visit) {
  for (const RegistryRootView& root : kRegistryRoots) {
    const auto key = sources.registry.open_key(root.root, path, root.view);
    if (key) visit(*key);
  }
}

// A store's launcher as a program: its name on $PATH (or an absolute path)
// and its arguments.
struct LauncherCommand {
  std::string program;
  std::vector<std::string> arguments;
  friend bool operator==(const LauncherCommand&, const LauncherCommand&) = default;
};

// How a store's game starts: the store's address, opened with the system's
// handler; when there is none, or no handler answers, the first of the
// launcher commands whose program is found.
struct LaunchWay {
  std::optional<std::string> address;
  std::vector<LauncherCommand> commands;
  std::string_view failure;  // the text when neither way starts
  // Steam's app id, when Steam's reaper process confirms the start.
  std::optional<std::string> reaper_app_id{};
  friend bool operator==(const LaunchWay&, const LaunchWay&) = default;
};

// One store. `add_candidates` appends the folders its records name for the
// package's game, each with `label`; `launch_way` says how the game in
// `folder` starts through the store, nullopt when it starts by itself.
// Both read the machine through the same `StoreSources`.
struct Store {
  std::string_view name;  // what the store is, in the tests' words
  std::string_view label;
  void (*add_candidates)(const GameRecord& record, const StoreSources& sources, std::vector<GameCandidate>& out);
  std::optional<LaunchWay> (*launch_way)(std::string_view folder, const GameRecord& record,
                                         const StoreSources& sources);
};

// The rows, each defined in the file of its store.
const Store& steam_store();            // steam_store.cpp
const Store& epic_store();             // epic_store.cpp
const Store& gog_store();              // gog_store.cpp
const Store& heroic_epic_store();      // heroic_store.cpp
const Store& heroic_gog_store();       // heroic_store.cpp
const Store& heroic_amazon_store();    // heroic_store.cpp
const Store& heroic_sideload_store();  // heroic_store.cpp
const Store& heroic_zoom_store();      // heroic_store.cpp
const Store& lutris_store();           // lutris_store.cpp
const Store& bottles_store();          // bottles_store.cpp
const Store& itch_store();             // itch_store.cpp
const Store& ubisoft_store();          // ubisoft_store.cpp

// Every store, in the order its candidates are collected (store_table.cpp).
std::span<const Store* const> store_table();

// The first row labelled as the candidate that has a way to start its
// folder; nullopt when the game starts by itself.
std::optional<LaunchWay> store_launch_way(const GameCandidate& found, const GameRecord& record,
                                          const StoreSources& sources);

// A string value of at least 2 and at most 65536 bytes, cut at its first
// NUL and strictly decoded; nullopt for anything else, and for "".
std::optional<std::string> read_registry_text(const platform::RegistryKey& key, std::u16string_view name);

// A JSON file in UTF-8; leading byte-order marks are dropped. nullopt when
// it cannot be read or parsed.
std::optional<Json> read_store_json(std::string_view path);
std::optional<Json> parse_store_json(std::string_view bytes);

}  // namespace installer
