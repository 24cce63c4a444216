/*
 * Decides how a Windows program runs on Linux and builds the command line for it. wine_for_program
 * recognises the program by its first bytes, takes a Wine from PATH or else the best Proton, adds
 * a locale where one is needed, and lets with_game_prefix switch to the prefix the game lives in.
 * wine_command then turns the finished setup into a call of env. The path helpers translate
 * between Linux paths and drive-letter paths.
 */
#include "kernel/wine.h"

#include <algorithm>

#include "platform/directories.h"
#include "platform/files.h"
#include "platform/locales.h"
#include "text/ascii.h"
#include "text/path_rules.h"

namespace installer {
namespace {

constexpr std::string_view kEnvProgram = "/usr/bin/env";

// Anything that exists and is not a directory passes; a path whose kind cannot be read does not.
bool is_file(const std::string& path) {
  const auto kind = platform::file_kind(path);
  return kind && *kind != platform::FileKind::directory;
}

}  // namespace

bool is_windows_program(std::string_view first_bytes) { return first_bytes.starts_with("MZ"); }

// Expects an absolute path, whose leading slash becomes the root of drive Z: "/home/a/x.exe" gives
// "Z:\home\a\x.exe".
std::string to_wine_path(std::string_view path) {
  std::string out = "Z:";
  for (const char c : path) out += c == '/' ? '\\' : c;
  return out;
}

std::string from_wine_path(std::string_view path) {
  // The separator after the colon is required, so "Z:x" and "C:\x" come back unchanged. Dropping
  // two characters keeps that separator as the leading slash: "Z:\home\a" gives "/home/a".
  const bool on_z =
      path.size() >= 3 && (path[0] == 'Z' || path[0] == 'z') && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
  if (!on_z) return std::string(path);
  std::string out;
  for (const char c : path.substr(2)) out += c == '\\' ? '/' : c;
  return out;
}

std::optional<std::string> linux_path_in_prefix(std::string_view windows_path, std::string_view prefix) {
  const bool drive = windows_path.size() >= 3 && is_ascii_letter(windows_path[0]) && windows_path[1] == ':' &&
                     (windows_path[2] == '\\' || windows_path[2] == '/');
  // A zero byte is refused because a native path would end at it.
  if (!drive || windows_path.find('\0') != std::string_view::npos) return std::nullopt;
  const PathRules& rules = native_path_rules();
  // Wine keeps one link per drive in dosdevices under a lower-case name, so "C:" is looked up as
  // "dosdevices/c:" and resolved to the folder it points to.
  const std::string device = std::string("dosdevices/") + fold_ascii(windows_path.substr(0, 2));
  const auto target = platform::final_path(rules.join(prefix, device));
  if (!target) return std::nullopt;
  std::string rest;
  // Leading separators are dropped so that the rest stays relative to the drive's folder.
  // "C:\Games\x" leaves "Games/x", and "C:\" leaves nothing, which yields the drive's folder
  // itself.
  for (const char c : windows_path.substr(3)) rest += c == '\\' ? '/' : c;
  while (rest.starts_with('/')) rest.erase(0, 1);
  return rest.empty() ? *target : rules.join(*target, rest);
}

std::expected<WineSetup, std::string> find_wine_setup(const std::optional<std::string>& path_variable,
                                                      const LinuxHome& home) {
  // A Wine on PATH wins; Protons are searched for when there is none. A Wine without a usable
  // prefix folder is an error, not a reason to try Proton.
  if (auto wine = find_on_path(path_variable, "wine")) {
    auto prefix = wine_prefix(home);
    if (!prefix) return std::unexpected(std::string(kWinePrefixFailed) + "HOME");
    return WineSetup{std::move(*wine), std::move(*prefix)};
  }
  auto protons = find_protons(home);
  if (protons.empty()) return std::unexpected(std::string(kWineMissing));
  auto compat = proton_compat_folder(home);
  if (!compat) return std::unexpected(std::string(kWinePrefixFailed) + "HOME");
  ProtonTool& best = protons.front();
  std::string prefix = native_path_rules().join(*compat, "pfx");
  // Must be built before the return below moves the script, the Steam folder and the runtime entry
  // out of the same record.
  std::string tool_paths = proton_tool_paths(best);
  return WineSetup{
      std::move(best.script), std::move(prefix), std::nullopt,
      ProtonRun{std::move(*compat), std::move(best.steam), std::move(best.runtime_entry), std::move(tool_paths)}};
}

std::optional<std::string> find_wine(const std::optional<std::string>& path_variable, const LinuxHome& home) {
  auto setup = find_wine_setup(path_variable, home);
  if (!setup) return std::nullopt;
  return std::move(setup->wine);
}

std::optional<std::string> wine_prefix(const LinuxHome& home) {
  const auto data = data_folder(home);
  if (!data) return std::nullopt;
  return native_path_rules().join(*data, "lumetra-installer/wine");
}

bool is_wine_prefix_made(std::string_view prefix) { return is_file(native_path_rules().join(prefix, "system.reg")); }

// A 64-bit prefix keeps its 32-bit system libraries in syswow64, so kernel32.dll there shows that
// 32-bit programs have what they need.
bool prefix_runs_32_bit(std::string_view prefix) {
  return is_file(native_path_rules().join(prefix, "drive_c/windows/syswow64/kernel32.dll"));
}

// Asks for the drive_c folder besides the registry file, which is stricter than
// is_wine_prefix_made.
bool is_made_prefix_folder(std::string_view folder) {
  const PathRules& rules = native_path_rules();
  return is_file(rules.join(folder, "system.reg")) &&
         platform::file_kind(rules.join(folder, "drive_c")) == platform::FileKind::directory;
}

std::optional<std::string> enclosing_wine_prefix(std::string_view path) {
  const PathRules& rules = native_path_rules();
  if (!rules.is_absolute(path)) return std::nullopt;
  std::string folder(path);
  while (true) {
    // The path itself is tested first, then each parent, so the innermost prefix wins:
    // "/g/pfx/drive_c/Game/x.exe" climbs through Game and drive_c to "/g/pfx". The climb ends
    // without a result where no parent is left.
    if (is_made_prefix_folder(folder)) return folder;
    auto parent = rules.parent(folder);
    if (!parent) return std::nullopt;
    folder = std::move(*parent);
  }
}

std::expected<WineSetup, std::string> with_game_prefix(WineSetup setup, std::optional<std::string_view> game_path,
                                                       const StoreLookups& stores) {
  if (!game_path) return setup;
  // Proton keeps its own prefix and is merely told the install folder. A path that is not an
  // existing directory counts as a program, so "/g/Game/x.exe" gives "/g/Game".
  if (setup.proton) {
    // The game's folder, or the folder of its program.
    const bool folder = platform::file_kind(*game_path) == platform::FileKind::directory;
    setup.proton->install_folder =
        folder ? std::optional<std::string>(*game_path) : native_path_rules().parent(*game_path);
    return setup;
  }
  auto prefix = enclosing_wine_prefix(*game_path);
  if (!prefix && stores.game_prefix) {
    prefix = stores.game_prefix(*game_path);
    // A store's record may be stale or relative; such an answer is dropped and the setup keeps its
    // own prefix.
    if (prefix && (!native_path_rules().is_absolute(*prefix) || !is_made_prefix_folder(*prefix))) prefix.reset();
  }
  if (!prefix) return setup;
  const auto own = platform::final_path(setup.prefix);
  const auto game = platform::final_path(*prefix);
  // Resolved paths are compared so that a link to the setup's own prefix is not taken for a
  // game's. If either cannot be resolved, the two count as different.
  if (own && game && native_path_rules().same_final_path(*own, *game)) return setup;
  if (stores.prefix_wine) {
    const auto own_wine = stores.prefix_wine(*prefix);
    // A failed lookup ends the choice with its error, whereas a store that names no Wine, or one
    // that is not an absolute path to a file, leaves the Wine already found.
    if (!own_wine) return std::unexpected(own_wine.error());
    const std::optional<std::string>& wine = *own_wine;
    if (wine && native_path_rules().is_absolute(*wine) && is_file(*wine)) setup.wine = *wine;
  }
  setup.prefix = std::move(*prefix);
  setup.game_prefix = true;
  return setup;
}

std::expected<std::optional<WineSetup>, std::string> wine_for_program(const std::string& program,
                                                                      std::optional<std::string_view> game_path,
                                                                      const StoreLookups& stores) {
  // An empty optional is a success that means "start it directly"; errors are kept for a Windows
  // program that cannot be given a Wine.
  if constexpr (kWindowsPaths) return std::nullopt;
  const auto head = platform::read_file_head(platform::to_path(program), 2);
  // An unreadable file is also answered with "no Wine needed", not with an error.
  if (!head || !is_windows_program(*head)) return std::nullopt;
  const LinuxHome home = read_linux_home(platform::environment_variable);
  auto setup = find_wine_setup(platform::environment_variable("PATH"), home);
  if (!setup) return std::unexpected(setup.error());
  setup->locale = wine_locale_override(platform::environment_variable, platform::locale_codeset);
  auto chosen = with_game_prefix(std::move(*setup), game_path, stores);
  if (!chosen) return std::unexpected(chosen.error());
  return std::optional<WineSetup>(std::move(*chosen));
}

std::optional<std::string> wine_locale_override(const EnvironmentReader& variable, const LocaleCodeset& codeset) {
  std::optional<std::string> ruling;
  for (const std::string_view name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    auto value = variable(name);
    // An empty variable counts as unset, and the first filled one decides alone. With LC_ALL empty
    // and LANG "de_DE.UTF-8", LANG rules and no override is needed if its codeset reads as UTF-8.
    if (value && !value->empty()) {
      ruling = std::move(value);
      break;
    }
  }
  if (ruling) {
    const auto set = codeset(*ruling);
    if (set && (equal_ascii_folded(*set, "UTF-8") || equal_ascii_folded(*set, "utf8"))) return std::nullopt;
  }
  // Reached when no variable is set, when the codeset is unknown, or when it is not UTF-8.
  return std::string(kFallbackLocale);
}

WineCommand wine_command(const WineSetup& setup, std::string_view program,
                         std::span<const platform::ProgramArgument> arguments) {
  // env takes NAME=value arguments up to the first one of another form, which it runs as the
  // program. Every variable must therefore be added before the runtime entry or Wine itself.
  WineCommand command{std::string(kEnvProgram), {{"WINEDEBUG=-all"}}};
  if (setup.proton) {
    command.arguments.push_back({"STEAM_COMPAT_DATA_PATH=" + setup.proton->compat_folder});
    command.arguments.push_back({"STEAM_COMPAT_CLIENT_INSTALL_PATH=" + setup.proton->steam});
    if (!setup.proton->tool_paths.empty())
      command.arguments.push_back({"STEAM_COMPAT_TOOL_PATHS=" + setup.proton->tool_paths});
    if (setup.proton->install_folder)
      command.arguments.push_back({"STEAM_COMPAT_INSTALL_PATH=" + *setup.proton->install_folder});
  } else {
    // Plain Wine is given the prefix directly, while Proton gets the folder above it and uses the
    // "pfx" inside.
    command.arguments.push_back({"WINEPREFIX=" + setup.prefix});
  }
  // An empty value or "d" disables a library: without mscoree and mshtml Wine does not offer to
  // install Mono and Gecko, and without winemenubuilder it adds no desktop menu entries.
  command.arguments.push_back({"WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d"});
  if (setup.locale) command.arguments.push_back({"LC_ALL=" + *setup.locale});
  // The runtime wraps the Proton script, so it comes first, and "--" ends its own options. The
  // line then reads: entry point, verb option, "--", script, verb, program, arguments.
  if (setup.proton && setup.proton->runtime_entry) {
    command.arguments.push_back({*setup.proton->runtime_entry});
    command.arguments.push_back({"--verb=" + std::string(kProtonVerb)});
    command.arguments.push_back({"--"});
  }
  command.arguments.push_back({setup.wine});
  if (setup.proton) command.arguments.push_back({std::string(kProtonVerb)});
  command.arguments.push_back({std::string(program)});
  command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
  return command;
}

}  // namespace installer
