// Proton, as Steam runs it: the `proton` script of a Proton folder, with
// the compatibility data folder it keeps its prefix in and the Steam
// folder it belongs to, inside the Steam Linux Runtime when the Proton's
// tool manifest asks for one. Protons are found in every library of
// Steam's Linux installations (Steam installs one in the library of the
// first game that needed it, often a Steam Deck's card) and in their
// compatibilitytools.d folders (custom builds), native and Flatpak.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/linux_home.h"

namespace installer {

// The verb Proton starts a program with and waits for it.
inline constexpr std::string_view kProtonVerb = "waitforexitandrun";

struct ProtonTool {
  std::string script;  // <folder>/proton
  std::string name;    // the folder's name
  std::string steam;   // the Steam installation it came with: STEAM_COMPAT_CLIENT_INSTALL_PATH
  // The runtime's entry point (<runtime>/_v2-entry-point) when the tool
  // manifest names a runtime (require_tool_appid); nullopt when it names none.
  std::optional<std::string> runtime_entry;
  friend bool operator==(const ProtonTool&, const ProtonTool&) = default;
};

// The version a Proton folder's name carries ("Proton 9.0 (Beta)" -> 9, 0),
// compared number by number; names without one ("Proton - Experimental")
// rank below every numbered one.
std::vector<unsigned> proton_version(std::string_view folder_name);

// A Proton named "Beta", "Experimental", "Hotfix", "Next" or a release
// candidate is not a stable release.
bool is_stable_proton(std::string_view folder_name);

// The order Protons are tried in: stable ones before the others, then the
// newest version first (proton_version), then by name.
bool proton_comes_before(const ProtonTool& a, const ProtonTool& b);

// The folders outside the home where Steam finds compatibility tools:
// the system's compatibilitytools.d folders, and the Flatpak installations
// whose com.valvesoftware.Steam.CompatibilityTool.<Name> extensions the
// Flatpak Steam mounts as its compatibilitytools.d/<Name>
// (github.com/flathub/com.valvesoftware.Steam.CompatibilityTool.Proton-GE
// at 3729a457bd415605154733ddd35a1f08dd7c6c53: the tool's files are the
// extension's own, runtime/<id>/x86_64/<branch>/active/files). The user's
// own Flatpak installation ($XDG_DATA_HOME/flatpak) is looked in as well.
struct SystemToolFolders {
  std::vector<std::string> compatibility_tools{"/usr/share/steam/compatibilitytools.d",
                                               "/usr/local/share/steam/compatibilitytools.d"};
  std::vector<std::string> flatpak_installations{"/var/lib/flatpak"};
};

// Every usable Proton, best first: a folder holding a `proton` file under a
// library's steamapps/common or a compatibilitytools.d folder (Steam's own,
// then the system's), or a Flatpak Steam compatibility tool extension. One
// whose manifest asks for a runtime that no library holds is left out, as
// is one whose manifest cannot be read while it names a runtime. Tools
// outside Steam's folders go with the first Steam installation (the
// Flatpak's for its extensions, when it is there), and none is taken
// without one.
std::vector<ProtonTool> find_protons(const LinuxHome& home, const SystemToolFolders& system = {});

// STEAM_COMPAT_TOOL_PATHS for a Proton: its folder, then its runtime's
// (the innermost tool first), colon-separated.
std::string proton_tool_paths(const ProtonTool& proton);

// The installer's own compatibility data folder for Proton (never a game's):
// <data folder>/lumetra-installer/proton; its prefix is the "pfx" in it.
std::optional<std::string> proton_compat_folder(const LinuxHome& home);

}  // namespace installer
