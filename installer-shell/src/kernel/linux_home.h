// A Linux user's own folders as the environment names them, and where
// Steam for Linux lives in them (its native installation, the Flatpak's and
// the Snap's). Store discovery reads Steam's libraries from there, and the
// engine's start looks there for the Proton that Steam installed.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace installer {

// HOME, XDG_DATA_HOME and XDG_CONFIG_HOME. Empty on Windows, where none of
// these folders is looked at.
struct LinuxHome {
  std::optional<std::string> home;
  std::optional<std::string> data_home;
  std::optional<std::string> config_home;
};

// The three variables read through `variable` (the environment, or a
// stand-in); on Windows nothing is read.
using EnvironmentReader = std::function<std::optional<std::string>(std::string_view name)>;
LinuxHome read_linux_home(const EnvironmentReader& variable);

// The XDG data and configuration folders: the variable when it holds an
// absolute path (a relative one is ignored), else ~/.local/share and
// ~/.config; nullopt without an absolute home.
std::optional<std::string> data_folder(const LinuxHome& home);
std::optional<std::string> config_folder(const LinuxHome& home);

// $HOME joined with `tail`; nullopt without an absolute home.
std::optional<std::string> under_home(const LinuxHome& home, std::string_view tail);

// The existing folders among `folders`, in order; a folder reached again
// through links (the same final path) is dropped.
std::vector<std::string> existing_distinct_folders(const std::vector<std::optional<std::string>>& folders);

// `name` in the first folder of `path_variable` ($PATH) that holds it as a
// file; empty and relative entries are passed over. nullopt when none does.
std::optional<std::string> find_on_path(const std::optional<std::string>& path_variable, std::string_view name);

// Steam's installation folders that exist, in this order: ~/.steam/steam,
// the data folder's Steam (~/.local/share/Steam by default), the Flatpak's
// two and the Snap's two (~/snap/steam/..., and the hidden
// ~/.snap/data/steam/... of newer snapd); each real folder once.
std::vector<std::string> linux_steam_folders(const LinuxHome& home);

}  // namespace installer
