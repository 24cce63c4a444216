// Finding the game's folder from the stores' records (the rows of the store
// table) and classifying a folder the user gave.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/bottles_store.h"
#include "discovery/heroic_store.h"
#include "discovery/lutris_store.h"
#include "discovery/steam_store.h"
#include "discovery/store.h"
#include "kernel/key_values.h"
#include "kernel/package.h"
#include "kernel/system_services.h"
#include "platform/registry.h"
#include "text/json.h"
#include "text/path_rules.h"

namespace installer {

// The sources as the services give them now (the environment is read
// afresh; the user's folders only where paths follow POSIX rules).
StoreSources store_sources(const SystemServices& services);

// With no folder: the first store candidate that holds all validation
// files. With a folder (already trimmed): nullopt when it is not an
// acceptable folder text, else the folder text unchanged with its label.
std::optional<GameCandidate> discover_game(const GameRecord& record, const std::optional<std::string>& folder,
                                           const StoreSources& sources);

// Every store candidate, walking the store table in its order.
std::vector<GameCandidate> collect_store_candidates(const GameRecord& record, const StoreSources& sources);

// True when the folder is an absolute, existing directory and every entry
// of a non-empty list is a plain relative path naming a file in it (links
// followed, anything that is not a directory counts as a file).
bool has_validation_files(std::span<const std::string> validation_files, std::string_view folder);

}  // namespace installer
