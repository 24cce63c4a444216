/*
 * Turns the JSON records Heroic keeps on disk into game candidates and start addresses. A row of
 * kClients ties a runner to its label, record path and parser; client_installs reads that record
 * in every configuration folder, and the add_candidates and launch_way templates bind one runner
 * each to a Store row. No list of installs is kept between calls, so a launch reads the records
 * again. Candidates and addresses both pass through heroic_game_folder with the package's
 * validation files, which is what lets a folder found earlier be matched to its install at launch.
 */
#include "discovery/heroic_store.h"

#include <algorithm>
#include <array>

#include "discovery/store_discovery.h"
#include "kernel/key_values.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "text/path_rules.h"

namespace installer {
namespace {

// A missing key and a value of another JSON type both come out as nullopt, so callers need a
// single check.
std::optional<std::string> text_member(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// Only the boolean true marks an add-on; an entry without the flag counts as a game.
bool is_add_on(const Json& object) {
  const auto found = object.find("is_dlc");
  return found != object.end() && *found == Json(true);
}

// An entry with an absolute folder and a non-empty name becomes an install.
void add_install(const Json& entry, std::optional<std::string> app_name, HeroicRunner runner,
                 std::vector<HeroicInstall>& out) {
  if (!entry.is_object() || is_add_on(entry)) return;
  auto folder = text_member(entry, "install_path");
  // The name must not be empty because it becomes the last part of the start address.
  if (!folder || !native_path_rules().is_absolute(*folder) || !app_name || app_name->empty()) return;
  out.push_back({std::move(*folder), std::move(*app_name), runner});
}

// Takes `more` by value so that its strings can be moved out; the order of both lists is kept.
void append(std::vector<HeroicInstall>& out, std::vector<HeroicInstall> more) {
  out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// Everything but letters, digits and -._~ as %XX.
std::string percent_encoded(std::string_view text) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    // Plain char may be signed; without the cast a byte from 0x80 up could turn negative and index
    // kHex out of range.
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += c;
    } else {
      out += '%';
      // High half first: a space (0x20) becomes "%20", and a two-byte UTF-8 letter such as C3 A9
      // becomes "%C3%A9".
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

// One store client Heroic bundles: the label its games get, where its
// record lies in Heroic's configuration folder and how that record reads.
struct HeroicClient {
  HeroicRunner runner;
  std::string_view label;
  // Relative to a configuration folder; client_installs joins the two.
  std::string_view record;
  std::vector<HeroicInstall> (*parse)(std::string_view bytes);
};

// The row order is the order in which heroic_installs lists the games. A new HeroicRunner value
// needs a row here, since client_of dereferences its search result without a check.
constexpr std::array<HeroicClient, 5> kClients{{
    {HeroicRunner::legendary, kPlatformEpic, "legendaryConfig/legendary/installed.json",
     parse_heroic_legendary_installed},
    {HeroicRunner::gog, kPlatformGog, "gog_store/installed.json", parse_heroic_gog_installed},
    {HeroicRunner::nile, kPlatformAmazon, "nile_config/nile/installed.json", parse_heroic_nile_installed},
    {HeroicRunner::sideload, kPlatformHeroic, "sideload_apps/library.json", parse_heroic_sideload_library},
    {HeroicRunner::zoom, kPlatformZoom, "zoom_store/installed.json", parse_heroic_zoom_installed},
}};

const HeroicClient& client_of(HeroicRunner runner) {
  const auto* found = std::ranges::find(kClients, runner, &HeroicClient::runner);
  return *found;  // every runner has its row
}

std::vector<HeroicInstall> client_installs(const HeroicClient& client, const LinuxHome& home) {
  const PathRules& rules = native_path_rules();
  std::vector<HeroicInstall> installs;
  for (const std::string& folder : heroic_config_folders(home)) {
    // A record that cannot be read is passed over and the next folder still gets its turn. A game
    // recorded in both the native and the Flatpak folder is listed twice.
    if (const auto bytes = read_store_file(rules.join(folder, client.record))) append(installs, client.parse(*bytes));
  }
  return installs;
}

// Heroic started with the address when no handler answers it (an AppImage
// registers none): the native program, then the Flatpak's when it is there.
std::vector<LauncherCommand> heroic_commands(const std::string& address, const LinuxHome& home) {
  std::vector<LauncherCommand> commands{{"heroic", {"--no-gui", address}}};
  const auto flatpak = under_home(home, ".var/app/com.heroicgameslauncher.hgl");
  // The Flatpak's data folder under the home stands as the sign that it is installed; without it
  // only the native command is offered.
  if (flatpak && platform::file_kind(*flatpak) == platform::FileKind::directory)
    commands.push_back({"flatpak", {"run", "com.heroicgameslauncher.hgl", "--no-gui", address}});
  return commands;
}

// The runner is a template argument, not a parameter, so that each instantiation has the plain
// function signature a constexpr Store row can hold.
template <HeroicRunner runner>
void add_candidates(const GameRecord& record, const StoreSources& sources, std::vector<GameCandidate>& out) {
  for (const HeroicInstall& install : client_installs(client_of(runner), sources.linux_home))
    out.push_back({heroic_game_folder(install, record.validation_files, sources.linux_home),
                   std::string(client_of(runner).label)});
}

template <HeroicRunner runner>
std::optional<LaunchWay> launch_way(std::string_view folder, const GameRecord& record, const StoreSources& sources) {
  const LinuxHome& home = sources.linux_home;
  auto address =
      heroic_launch_address(folder, runner, client_installs(client_of(runner), home), record.validation_files, home);
  // No address means the folder is not among this runner's installs, so there is no launch way to
  // offer.
  if (!address) return std::nullopt;
  return LaunchWay{*address, heroic_commands(*address, home), kHeroicLaunchFailed};
}

}  // namespace

std::string heroic_game_folder(const HeroicInstall& install, std::span<const std::string> validation_files,
                               const LinuxHome& home) {
  // For the other runners the record already names the game's own folder, so no search is made.
  if (install.runner != HeroicRunner::sideload) return install.folder;
  const PathRules& rules = native_path_rules();
  std::string at = install.folder;
  // Step 0 tests the program's folder itself, so a limit of 3 allows four tests. For
  // /games/Foo/bin/x64 with the validation files in Foo, steps 0 and 1 fail on x64 and bin, and
  // step 2 returns /games/Foo.
  for (int up = 0; up <= kHeroicSideloadFoldersUp; ++up) {
    // Checked before the validation files, so that neither the root nor the home folder is ever
    // accepted by them. The home is compared as text, not by its final path.
    if (at == "/" || (home.home && at == *home.home)) break;
    if (has_validation_files(validation_files, at)) return at;
    auto parent = rules.parent(at);
    if (!parent || *parent == at) break;
    at = std::move(*parent);
  }
  // Nothing matched on the way up, so the candidate keeps the program's folder.
  return install.folder;
}

std::optional<std::string> heroic_launch_address(std::string_view folder, HeroicRunner runner,
                                                 const std::vector<HeroicInstall>& installs,
                                                 std::span<const std::string> validation_files, const LinuxHome& home) {
  if (runner == HeroicRunner::zoom) return std::nullopt;
  // Folders are compared by final path, so two spellings of one folder still match; a folder that
  // cannot be resolved has no address.
  const auto real = platform::final_path(folder);
  if (!real) return std::nullopt;
  for (const HeroicInstall& install : installs) {
    // The list may mix runners, as the one from heroic_installs does.
    if (install.runner != runner) continue;
    const auto install_real = platform::final_path(heroic_game_folder(install, validation_files, home));
    // A recorded folder that no longer resolves skips just that install, and the search goes on.
    if (!install_real || !native_path_rules().same_final_path(*install_real, *real)) continue;
    return "heroic://launch/" + percent_encoded(install.app_name);
  }
  return std::nullopt;
}

std::vector<std::string> heroic_config_folders(const LinuxHome& home) {
  const auto config = config_folder(home);
  // A path that cannot be formed is passed as nullopt and keeps its place, so the native folder
  // stays ahead of the Flatpak's.
  return existing_distinct_folders({
      config ? std::optional(native_path_rules().join(*config, "heroic")) : std::nullopt,
      under_home(home, ".var/app/com.heroicgameslauncher.hgl/config/heroic"),
  });
}

namespace {

// { "installed": [ { "appName": ..., "install_path": ..., "is_dlc": ... }, ... ] }
std::vector<HeroicInstall> parse_installed_list(std::string_view bytes, HeroicRunner runner) {
  std::vector<HeroicInstall> installs;
  const auto record = parse_store_json(bytes);
  if (!record || !record->is_object()) return installs;
  const auto list = record->find("installed");
  if (list == record->end() || !list->is_array()) return installs;
  for (const Json& entry : *list) {
    // The object check comes first because the arguments are evaluated before add_install makes
    // its own.
    if (entry.is_object()) add_install(entry, text_member(entry, "appName"), runner, installs);
  }
  return installs;
}

}  // namespace

std::vector<HeroicInstall> parse_heroic_gog_installed(std::string_view bytes) {
  return parse_installed_list(bytes, HeroicRunner::gog);
}

// Same layout as the GOG record; only the runner tag differs, and that tag is what later denies
// these games an address.
std::vector<HeroicInstall> parse_heroic_zoom_installed(std::string_view bytes) {
  return parse_installed_list(bytes, HeroicRunner::zoom);
}

// { "<app name>": { "app_name": ..., "install_path": ..., "is_dlc": ... }, ... }
std::vector<HeroicInstall> parse_heroic_legendary_installed(std::string_view bytes) {
  std::vector<HeroicInstall> installs;
  const auto record = parse_store_json(bytes);
  if (!record || !record->is_object()) return installs;
  for (const auto& [key, entry] : record->items()) {
    if (!entry.is_object()) continue;
    // The entry's own app_name wins and the outer key fills in when it is absent or not a string.
    // An empty app_name is not replaced by the key: add_install drops that entry.
    add_install(entry, text_member(entry, "app_name").value_or(key), HeroicRunner::legendary, installs);
  }
  return installs;
}

std::vector<HeroicInstall> parse_heroic_nile_installed(std::string_view bytes) {
  std::vector<HeroicInstall> installs;
  const auto record = parse_store_json(bytes);
  // Here the top level is an array, not an object with a list inside.
  if (!record || !record->is_array()) return installs;
  for (const Json& entry : *record) {
    if (!entry.is_object()) continue;
    auto folder = text_member(entry, "path");
    auto name = text_member(entry, "id");
    // The same conditions as in add_install, repeated because this record names its folder and
    // game by other keys.
    if (!folder || !native_path_rules().is_absolute(*folder) || !name || name->empty()) continue;
    installs.push_back({std::move(*folder), std::move(*name), HeroicRunner::nile});
  }
  return installs;
}

std::vector<HeroicInstall> parse_heroic_sideload_library(std::string_view bytes) {
  std::vector<HeroicInstall> installs;
  const auto record = parse_store_json(bytes);
  if (!record || !record->is_object()) return installs;
  const auto list = record->find("games");
  if (list == record->end() || !list->is_array()) return installs;
  for (const Json& entry : *list) {
    if (!entry.is_object()) continue;
    const auto installed = entry.find("is_installed");
    // Only an explicit false drops the entry; a missing flag counts as installed.
    if (installed != entry.end() && *installed == Json(false)) continue;
    // This is the program's folder, kept unchanged; heroic_game_folder climbs from it later, when
    // the validation files are known.
    auto folder = text_member(entry, "folder_name");
    auto name = text_member(entry, "app_name");
    if (!folder || !native_path_rules().is_absolute(*folder) || !name || name->empty()) continue;
    installs.push_back({std::move(*folder), std::move(*name), HeroicRunner::sideload});
  }
  return installs;
}

// Grouped by client in kClients order, and within a client by configuration folder.
std::vector<HeroicInstall> heroic_installs(const LinuxHome& home) {
  std::vector<HeroicInstall> installs;
  for (const HeroicClient& client : kClients) append(installs, client_installs(client, home));
  return installs;
}

// The row is static, so the returned reference stays valid for the whole run. Candidates take
// their label from kClients, not from this row, so the two labels must agree.
const Store& heroic_epic_store() {
  static constexpr Store kRow{"Heroic (Epic)", kPlatformEpic, add_candidates<HeroicRunner::legendary>,
                              launch_way<HeroicRunner::legendary>};
  return kRow;
}

const Store& heroic_amazon_store() {
  static constexpr Store kRow{"Heroic (Amazon)", kPlatformAmazon, add_candidates<HeroicRunner::nile>,
                              launch_way<HeroicRunner::nile>};
  return kRow;
}

const Store& heroic_sideload_store() {
  static constexpr Store kRow{"Heroic (added by the player)", kPlatformHeroic, add_candidates<HeroicRunner::sideload>,
                              launch_way<HeroicRunner::sideload>};
  return kRow;
}

// ZOOM's games start by themselves: Heroic reads no address for them.
const Store& heroic_zoom_store() {
  static constexpr Store kRow{"Heroic (ZOOM)", kPlatformZoom, add_candidates<HeroicRunner::zoom>, nullptr};
  return kRow;
}

// Shares the label kPlatformGog with gog_store, whose row has no launch function; the label alone
// does not tell how a game starts.
const Store& heroic_gog_store() {
  static constexpr Store kRow{"Heroic (GOG)", kPlatformGog, add_candidates<HeroicRunner::gog>,
                              launch_way<HeroicRunner::gog>};
  return kRow;
}

}  // namespace installer
