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

bool is_file(const std::string& path) {
  const auto kind = platform::file_kind(path);
  return kind && *kind != platform::FileKind::directory;
}

std::optional<std::string> newest_proton_wine(const LinuxHome& home) {
  const PathRules& rules = native_path_rules();
  std::optional<std::string> best;
  std::vector<unsigned> best_version;
  for (const std::string& steam : linux_steam_folders(home)) {
    const auto entries = platform::list_directory(rules.join(steam, "steamapps/common"));
    if (!entries) continue;
    for (const platform::DirectoryEntry& entry : *entries) {
      if (!entry.name.starts_with("Proton")) continue;
      for (const std::string_view inside : {"files/bin/wine", "dist/bin/wine"}) {
        std::string wine = rules.join(entry.path, inside);
        if (!is_file(wine)) continue;
        auto version = proton_version(entry.name);
        if (!best || version > best_version) {
          best = std::move(wine);
          best_version = std::move(version);
        }
        break;
      }
    }
  }
  return best;
}

}  // namespace

bool is_windows_program(std::string_view first_bytes) { return first_bytes.starts_with("MZ"); }

std::string to_wine_path(std::string_view path) {
  std::string out = "Z:";
  for (const char c : path) out += c == '/' ? '\\' : c;
  return out;
}

std::string from_wine_path(std::string_view path) {
  const bool on_z =
      path.size() >= 3 && (path[0] == 'Z' || path[0] == 'z') && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
  if (!on_z) return std::string(path);
  std::string out;
  for (const char c : path.substr(2)) out += c == '\\' ? '/' : c;
  return out;
}

std::vector<unsigned> proton_version(std::string_view folder_name) {
  std::vector<unsigned> version;
  std::size_t i = 0;
  // The first run of digits and dots.
  while (i < folder_name.size() && (folder_name[i] < '0' || folder_name[i] > '9')) ++i;
  while (i < folder_name.size() && folder_name[i] >= '0' && folder_name[i] <= '9') {
    unsigned number = 0;
    while (i < folder_name.size() && folder_name[i] >= '0' && folder_name[i] <= '9') {
      number = std::min(number * 10 + static_cast<unsigned>(folder_name[i] - '0'), 1'000'000u);
      ++i;
    }
    version.push_back(number);
    if (i + 1 < folder_name.size() && folder_name[i] == '.')
      ++i;
    else
      break;
  }
  return version;
}

std::optional<std::string> find_wine(const std::optional<std::string>& path_variable, const LinuxHome& home) {
  if (auto wine = find_on_path(path_variable, "wine")) return wine;
  return newest_proton_wine(home);
}

std::optional<std::string> wine_prefix(const LinuxHome& home) {
  const auto data = data_folder(home);
  if (!data) return std::nullopt;
  return native_path_rules().join(*data, "lumetra-installer/wine");
}

bool is_wine_prefix_made(std::string_view prefix) { return is_file(native_path_rules().join(prefix, "system.reg")); }

bool prefix_runs_32_bit(std::string_view prefix) {
  return is_file(native_path_rules().join(prefix, "drive_c/windows/syswow64/kernel32.dll"));
}

std::expected<std::optional<WineSetup>, std::string> wine_for_program(const std::string& program) {
  if constexpr (kWindowsPaths) return std::nullopt;
  const auto head = platform::read_file_head(platform::to_path(program), 2);
  if (!head || !is_windows_program(*head)) return std::nullopt;
  const LinuxHome home = read_linux_home(platform::environment_variable);
  auto wine = find_wine(platform::environment_variable("PATH"), home);
  if (!wine) return std::unexpected(std::string(kWineMissing));
  auto prefix = wine_prefix(home);
  if (!prefix) return std::unexpected(std::string(kWinePrefixFailed) + "HOME");
  return WineSetup{std::move(*wine), std::move(*prefix),
                   wine_locale_override(platform::environment_variable, platform::locale_codeset)};
}

std::optional<std::string> wine_locale_override(const EnvironmentReader& variable, const LocaleCodeset& codeset) {
  std::optional<std::string> ruling;
  for (const std::string_view name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    auto value = variable(name);
    if (value && !value->empty()) {
      ruling = std::move(value);
      break;
    }
  }
  if (ruling) {
    const auto set = codeset(*ruling);
    if (set && (equal_ascii_folded(*set, "UTF-8") || equal_ascii_folded(*set, "utf8"))) return std::nullopt;
  }
  return std::string(kFallbackLocale);
}

WineCommand wine_command(const WineSetup& setup, std::string_view program,
                         std::span<const platform::ProgramArgument> arguments) {
  WineCommand command{std::string(kEnvProgram),
                      {
                          {"WINEDEBUG=-all"},
                          {"WINEPREFIX=" + setup.prefix},
                          {"WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d"},
                      }};
  if (setup.locale) command.arguments.push_back({"LC_ALL=" + *setup.locale});
  command.arguments.push_back({setup.wine});
  command.arguments.push_back({std::string(program)});
  command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
  return command;
}

}  // namespace installer
