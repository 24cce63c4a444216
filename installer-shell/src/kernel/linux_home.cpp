/*
 * Builds the folder paths a Linux user's environment implies and keeps those the disk confirms.
 * read_linux_home takes the variables once into a LinuxHome, and the path builders then only join
 * text, passing nullopt along when no absolute base is known. The disk is asked only in
 * existing_distinct_folders, which drops those nullopts, and in find_on_path.
 */
#include "kernel/linux_home.h"

#include <algorithm>

#include "platform/directories.h"
#include "text/path_rules.h"

namespace installer {
namespace {

std::optional<std::string> xdg_folder(const std::optional<std::string>& variable, const LinuxHome& home,
                                      std::string_view fallback) {
  // An absolute variable wins even when HOME is unset, so data_folder can give a path where
  // under_home cannot.
  if (variable && native_path_rules().is_absolute(*variable)) return *variable;
  return under_home(home, fallback);
}

std::optional<std::string> joined(const std::optional<std::string>& base, std::string_view tail) {
  if (!base) return std::nullopt;
  return native_path_rules().join(*base, tail);
}

}  // namespace

LinuxHome read_linux_home(const EnvironmentReader& variable) {
  if constexpr (kWindowsPaths) return {};
  // Calling an empty std::function throws, so a missing reader counts as no variable set.
  if (!variable) return {};
  return {variable("HOME"), variable("XDG_DATA_HOME"), variable("XDG_CONFIG_HOME")};
}

std::optional<std::string> under_home(const LinuxHome& home, std::string_view tail) {
  const PathRules& rules = native_path_rules();
  if (!home.home || !rules.is_absolute(*home.home)) return std::nullopt;
  return rules.join(*home.home, tail);
}

std::optional<std::string> data_folder(const LinuxHome& home) {
  return xdg_folder(home.data_home, home, ".local/share");
}

std::optional<std::string> config_folder(const LinuxHome& home) {
  return xdg_folder(home.config_home, home, ".config");
}

std::vector<std::string> existing_distinct_folders(const std::vector<std::optional<std::string>>& folders) {
  std::vector<std::string> kept;
  std::vector<std::string> seen;
  for (const auto& folder : folders) {
    // An empty answer from file_kind also differs from directory, so a path it cannot judge is
    // skipped too.
    if (!folder || platform::file_kind(*folder) != platform::FileKind::directory) continue;
    auto real = platform::final_path(*folder);
    // Folders are compared by final path but kept as given: if ~/.steam/steam links to
    // ~/.local/share/Steam, the first stays and the second is dropped.
    if (!real || std::ranges::find(seen, *real) != seen.end()) continue;
    seen.push_back(std::move(*real));
    kept.push_back(*folder);
  }
  return kept;
}

std::optional<std::string> find_on_path(const std::optional<std::string>& path_variable, std::string_view name) {
  if (!path_variable) return std::nullopt;
  const PathRules& rules = native_path_rules();
  std::string_view rest = *path_variable;
  while (true) {
    const auto colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    // Empty and relative entries would name the current folder: skipped.
    if (rules.is_absolute(folder)) {
      std::string program = rules.join(folder, name);
      const auto kind = platform::file_kind(program);
      if (kind && *kind != platform::FileKind::directory) return program;
    }
    // Tested after the probe so that the last entry is tried as well; without this exit npos + 1
    // would wrap to 0 and the loop would never end.
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

std::vector<std::string> linux_steam_folders(const LinuxHome& home) {
  return existing_distinct_folders({
      under_home(home, ".steam/steam"),
      joined(data_folder(home), "Steam"),
      under_home(home, ".var/app/com.valvesoftware.Steam/.local/share/Steam"),
      under_home(home, ".var/app/com.valvesoftware.Steam/data/Steam"),
      under_home(home, "snap/steam/common/.local/share/Steam"),
      under_home(home, ".snap/data/steam/common/.local/share/Steam"),
  });
}

}  // namespace installer
