/*
 * Finds the Proton builds a Linux user could run and puts the preferred one first. Candidates come
 * from Steam libraries, compatibility tool folders and Flatpak extensions, and all of them pass
 * through add_proton_at, which keeps one only if its script exists and the runtime it asks for can
 * be found. The library list is built once and handed down, since a Proton and its runtime may sit
 * in different libraries. A folder or manifest that cannot be read is skipped without an error, so
 * an empty result is a normal answer.
 */
#include "kernel/proton.h"

#include <algorithm>
#include <array>

#include "kernel/key_values.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "text/ascii.h"
#include "text/path_rules.h"

namespace installer {
namespace {

// Anything with a kind other than directory passes; a path whose kind cannot be told counts as
// absent.
bool is_file(const std::string& path) {
  const auto kind = platform::file_kind(path);
  return kind && *kind != platform::FileKind::directory;
}

// A missing base stays missing, so callers can pass on the result of data_folder unchecked.
std::optional<std::string> joined(const std::optional<std::string>& base, std::string_view tail) {
  if (!base) return std::nullopt;
  return native_path_rules().join(*base, tail);
}

// Every real library of the home's Steam installations, each with the
// Steam folder it is listed by; a library reached twice is taken once.
struct Library {
  std::string folder;
  std::string steam;
};

std::vector<Library> steam_libraries_of(const LinuxHome& home) {
  const PathRules& rules = native_path_rules();
  std::vector<Library> libraries;
  std::vector<std::string> seen;
  for (const std::string& steam : linux_steam_folders(home)) {
    for (std::string& library : steam_libraries(steam, rules)) {
      auto real = platform::final_path(library);
      // The resolved path serves only for comparison; the library keeps the spelling Steam lists.
      // The first Steam folder to list a library is the one recorded with it, and a library that
      // cannot be resolved is dropped.
      if (!real || std::ranges::find(seen, *real) != seen.end()) continue;
      seen.push_back(std::move(*real));
      libraries.push_back({std::move(library), steam});
    }
  }
  return libraries;
}

// The folder of the tool with Steam's `app_id` in any library: the
// installdir its manifest names under steamapps/common.
std::optional<std::string> tool_folder(const std::vector<Library>& libraries, std::string_view app_id) {
  const PathRules& rules = native_path_rules();
  for (const Library& library : libraries) {
    const std::string steamapps = steamapps_folder(library.folder, rules);
    const auto manifest = read_app_manifest(steamapps, app_id);
    if (!manifest) continue;
    const KeyValueNode* state = find_key(*manifest, "AppState");
    const KeyValueNode* dir = state ? find_key(*state, "installdir") : nullptr;
    const std::string* name = dir ? dir->text() : nullptr;
    // The name comes from a file and is about to be joined to a path, so an empty one, or one that
    // is not plainly relative, is passed over and the next library is tried.
    if (name == nullptr || name->empty() || !rules.is_plain_relative(*name)) continue;
    // The folder itself is not checked for existence here; runtime_for does so by looking for the
    // entry point inside it.
    return rules.join(rules.join(steamapps, "common"), *name);
  }
  return std::nullopt;
}

// The runtime a Proton's toolmanifest.vdf asks for: nullopt inside when it
// asks for none; nothing at all when it asks for one that is not there.
std::optional<std::optional<std::string>> runtime_for(const std::string& proton_folder,
                                                      const std::vector<Library>& libraries) {
  const PathRules& rules = native_path_rules();
  const std::string manifest_file = rules.join(proton_folder, "toolmanifest.vdf");
  if (!platform::file_kind(manifest_file)) return std::optional<std::string>();  // an old Proton: none asked
  const auto manifest = read_key_value_file(manifest_file);
  // The manifest exists but cannot be read, so what it requires is unknown and the Proton is left
  // out.
  if (!manifest) return std::nullopt;
  const KeyValueNode* body = find_key(*manifest, "manifest");
  const KeyValueNode* required = body ? find_key(*body, "require_tool_appid") : nullptr;
  const std::string* app_id = required ? required->text() : nullptr;
  // A manifest without the body, the key or a text value ends up here and counts as asking for no
  // runtime.
  if (app_id == nullptr) return std::optional<std::string>();
  const auto runtime = tool_folder(libraries, *app_id);
  if (!runtime) return std::nullopt;
  std::string entry = rules.join(*runtime, "_v2-entry-point");
  if (!is_file(entry)) return std::nullopt;
  return std::optional<std::string>(std::move(entry));
}

void add_proton_at(const std::string& folder, const std::string& name, const std::string& steam,
                   const std::vector<Library>& libraries, std::vector<ProtonTool>& out) {
  std::string script = native_path_rules().join(folder, "proton");
  if (!is_file(script)) return;
  auto runtime = runtime_for(folder, libraries);
  // The outer optional is empty only when the runtime's needs cannot be met; an empty inner one
  // goes into the tool as "no runtime".
  if (!runtime) return;
  out.push_back({std::move(script), name, steam, std::move(*runtime)});
}

void add_protons_in(const std::string& folder, const std::string& steam, const std::vector<Library>& libraries,
                    bool name_must_say_proton, std::vector<ProtonTool>& out) {
  const auto entries = platform::list_directory(folder);
  if (!entries) return;
  for (const platform::DirectoryEntry& entry : *entries) {
    // Set for steamapps/common, where ordinary games are installed beside the tools. The name is
    // folded first, so "Proton 9.0" matches; folders meant for tools alone are searched without
    // this filter.
    if (name_must_say_proton && fold_ascii(entry.name).find("proton") == std::string::npos) continue;
    add_proton_at(entry.path, entry.name, steam, libraries, out);
  }
}

constexpr std::string_view kFlatpakToolPrefix = "com.valvesoftware.Steam.CompatibilityTool.";

// The Flatpak Steam's tool extensions in one Flatpak installation, each
// branch's active files being the tool's folder.
void add_flatpak_tools_in(const std::string& installation, const std::string& steam,
                          const std::vector<Library>& libraries, std::vector<ProtonTool>& out) {
  const PathRules& rules = native_path_rules();
  const auto extensions = platform::list_directory(rules.join(installation, "runtime"));
  if (!extensions) return;
  for (const platform::DirectoryEntry& extension : *extensions) {
    // The part after the prefix becomes the tool's name, so an extension named by the bare prefix
    // has none and is skipped.
    if (!extension.name.starts_with(kFlatpakToolPrefix) || extension.name.size() == kFlatpakToolPrefix.size()) continue;
    const auto branches = platform::list_directory(rules.join(extension.path, "x86_64"));
    if (!branches) continue;
    // Every branch is tried under the extension's name, so two installed branches can give two
    // tools of the same name.
    for (const platform::DirectoryEntry& branch : *branches)
      add_proton_at(rules.join(branch.path, "active/files"), extension.name.substr(kFlatpakToolPrefix.size()), steam,
                    libraries, out);
  }
}

}  // namespace

// Takes the numbers from the first dotted run only: "Proton 8.0-5" gives {8, 0}, as the dash ends
// the run. A name without digits gives an empty version, which compares lower than any other.
std::vector<unsigned> proton_version(std::string_view folder_name) {
  std::vector<unsigned> version;
  std::size_t i = 0;
  // The first run of digits and dots.
  while (i < folder_name.size() && (folder_name[i] < '0' || folder_name[i] > '9')) ++i;
  while (i < folder_name.size() && folder_name[i] >= '0' && folder_name[i] <= '9') {
    unsigned number = 0;
    while (i < folder_name.size() && folder_name[i] >= '0' && folder_name[i] <= '9') {
      // The cap keeps a long run of digits from wrapping round: number is at most 1,000,000 before
      // the step, so the product and digit reach at most 10,000,009, which fits.
      number = std::min(number * 10 + static_cast<unsigned>(folder_name[i] - '0'), 1'000'000u);
      ++i;
    }
    version.push_back(number);
    // Stepping over the dot does not promise another number: for "9.x" the outer loop stops at the
    // x and the version is {9}.
    if (i + 1 < folder_name.size() && folder_name[i] == '.')
      ++i;
    else
      break;
  }
  return version;
}

bool is_stable_proton(std::string_view folder_name) {
  const std::string name = fold_ascii(folder_name);
  // The two rc words include the character before them, so that the letters inside a word such as
  // "arch" do not count as a release candidate.
  for (const std::string_view word : {"beta", "experimental", "hotfix", "next", "-rc", " rc"}) {
    if (name.find(word) != std::string::npos) return false;
  }
  return true;
}

// Stable builds come first, then higher versions, then names in ascending order: "Proton 9.0"
// precedes "Proton 8.0", and "Proton Experimental" follows both. Versions compare number by
// number, so {10, 0} beats {9, 0} where plain text would not. Equal tools answer false both ways,
// as the sort requires.
bool proton_comes_before(const ProtonTool& a, const ProtonTool& b) {
  const bool a_stable = is_stable_proton(a.name);
  const bool b_stable = is_stable_proton(b.name);
  if (a_stable != b_stable) return a_stable;
  const auto a_version = proton_version(a.name);
  const auto b_version = proton_version(b.name);
  if (a_version != b_version) return a_version > b_version;
  return a.name < b.name;
}

std::vector<ProtonTool> find_protons(const LinuxHome& home, const SystemToolFolders& system) {
  const PathRules& rules = native_path_rules();
  const std::vector<Library> libraries = steam_libraries_of(home);
  const std::vector<std::string> steams = linux_steam_folders(home);
  std::vector<ProtonTool> protons;
  for (const Library& library : libraries)
    add_protons_in(rules.join(steamapps_folder(library.folder, rules), "common"), library.steam, libraries, true,
                   protons);
  for (const std::string& steam : steams)
    add_protons_in(rules.join(steam, "compatibilitytools.d"), steam, libraries, false, protons);
  // Each tool is recorded with a Steam folder, and the system-wide ones have none of their own, so
  // they borrow one from this list. Without any Steam folder they are not searched, and front()
  // would have nothing to refer to.
  if (!steams.empty()) {
    for (const std::string& folder : system.compatibility_tools)
      add_protons_in(folder, steams.front(), libraries, false, protons);
    // Flatpak extensions belong with the Flatpak Steam, recognised by its path under .var/app; if
    // there is none, the first Steam folder stands in.
    const auto flatpak_steam = std::ranges::find_if(steams, [](const std::string& steam) {
      return steam.find("/.var/app/com.valvesoftware.Steam/") != std::string::npos;
    });
    const std::string& steam = flatpak_steam != steams.end() ? *flatpak_steam : steams.front();
    std::vector<std::string> installations;
    // The user's own Flatpak installation goes ahead of the system ones, and is left out when the
    // home has no data folder.
    if (auto user = joined(data_folder(home), "flatpak")) installations.push_back(std::move(*user));
    installations.insert(installations.end(), system.flatpak_installations.begin(), system.flatpak_installations.end());
    for (const std::string& installation : installations) add_flatpak_tools_in(installation, steam, libraries, protons);
  }
  // Being stable, the sort keeps tools that compare equal in the order found: libraries, each
  // Steam's own tools, system tools, then Flatpak extensions.
  std::ranges::stable_sort(protons, proton_comes_before);
  return protons;
}

// Joins the script's folder and, if there is a runtime, its entry point's folder with a colon:
// "/a/proton" and "/r/_v2-entry-point" give "/a:/r". A path without a parent is used as it is.
std::string proton_tool_paths(const ProtonTool& proton) {
  const PathRules& rules = native_path_rules();
  std::string paths = rules.parent(proton.script).value_or(proton.script);
  if (proton.runtime_entry) paths += ":" + rules.parent(*proton.runtime_entry).value_or(*proton.runtime_entry);
  return paths;
}

// Only works out the path, without creating the folder; the answer is empty when the home has no
// data folder.
std::optional<std::string> proton_compat_folder(const LinuxHome& home) {
  return joined(data_folder(home), "lumetra-installer/proton");
}

}  // namespace installer
