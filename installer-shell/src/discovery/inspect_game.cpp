/*
 * Answers the page's request to inspect a game folder. The package's game record and the trimmed
 * path go to discover_game; the folder it yields is inspected by an engine job, and
 * finish_inspection then adds the platform label and any warning. A missing engine, a bad package
 * or record and a failed job come back as error text, while an undiscovered game is an ordinary
 * result with status "error". The overload for the page only gathers the session's values, events
 * and job runner and passes them on.
 */
#include "discovery/inspect_game.h"

#include "engine/command_engine_jobs.h"
#include "engine/job_events.h"
#include "kernel/key_values.h"
#include "kernel/page_commands.h"
#include "platform/directories.h"
#include "text/path_rules.h"
#include "text/white_space.h"

namespace installer {
namespace {

bool is_uninstall_mode(std::string_view mode) { return mode == "uninstall"; }

// The manifest's install folder must be this very folder for its build id
// to say anything about it.
bool manifest_describes(const KeyValueNode& app_state, const std::string& steamapps, std::string_view folder,
                        const PathRules& rules) {
  const KeyValueNode* install_dir = find_key(app_state, "installdir");
  if (install_dir == nullptr || !install_dir->is_text()) return false;
  // With steamapps at /s/steamapps and installdir "Foo" this is /s/steamapps/common/Foo.
  const std::string described = rules.join(rules.join(steamapps, "common"), *install_dir->text());
  const auto final_described = platform::final_path(described);
  const auto final_folder = platform::final_path(folder);
  // If either path cannot be resolved, the manifest counts as describing another folder.
  return final_described && final_folder && rules.same_final_path(*final_described, *final_folder);
}

}  // namespace

EngineResult nothing_found_result(std::string_view path_argument, bool folder_given) {
  EngineResult result;
  result.status = "error";
  // A path that was typed but led nowhere asks for a full path; with no path given, the player is
  // told to choose the folder by hand.
  result.message = std::string(folder_given ? kGiveFullPath : kGameNotFound);
  result.changes = "none";
  // The page's text goes back untrimmed.
  result.path = std::string(path_argument);
  result.valid = false;
  result.platform = std::string(kPlatformNotFound);
  return result;
}

EngineRequest inspection_request(const std::string& engine, const GameCandidate& candidate, std::string_view mode) {
  EngineRequest request;
  request.engine = engine;
  request.operation = "inspect";
  request.game_folder = candidate.folder;
  request.gender = "";
  request.backup = true;
  // Set in uninstall mode alone; every other mode leaves it off.
  request.removal_worker = is_uninstall_mode(mode);
  return request;
}

void finish_inspection(EngineResult& result, const GameCandidate& candidate, const GameRecord& record,
                       std::string_view mode) {
  // The store's label is kept only for a folder the engine accepts, even though discovery named a
  // store.
  result.platform = result.valid ? candidate.store : std::string(kPlatformNotFound);
  if (!result.valid || is_uninstall_mode(mode)) return;
  // The engine's own warning is overwritten only when this check has one to give.
  if (auto warning = check_game_folder(record, candidate.folder)) result.warning = std::move(*warning);
}

// The files are checked first, then the build. From there on, any gap in the evidence returns
// nullopt: only a manifest that surely describes this folder and names another build gives a
// warning.
std::optional<std::string> check_game_folder(const GameRecord& record, std::string_view folder) {
  if (!has_validation_files(record.validation_files, folder)) return std::string(kGameFilesMissing);
  if (!is_ascii_digits(record.build_id)) return std::nullopt;

  const PathRules& rules = native_path_rules();
  // Steam keeps a game in steamapps/common/<name>, so the manifest's folder is two levels up:
  // /s/steamapps/common/Foo gives /s/steamapps.
  const auto common = rules.parent(folder);
  const auto steamapps = common ? rules.parent(*common) : std::nullopt;
  if (!steamapps) return std::nullopt;
  const auto manifest = read_app_manifest(*steamapps, record.steam_app_id);
  if (!manifest) return std::nullopt;
  const KeyValueNode* app_state = find_key(*manifest, "AppState");
  if (app_state == nullptr || !manifest_describes(*app_state, *steamapps, folder, rules)) return std::nullopt;

  const KeyValueNode* build = find_key(*app_state, "buildid");
  // The pointer is null when buildid is absent or holds a table instead of text.
  const std::string* build_id = build ? build->text() : nullptr;
  if (build_id == nullptr || !is_ascii_digits(*build_id)) return std::nullopt;
  // Compared as text, so "0123" and "123" would count as different builds.
  if (*build_id == record.build_id) return std::nullopt;
  return std::string(kOtherGameBuild);
}

std::expected<Json, std::string> inspect_game(const InspectionInput& input, platform::EventSink& events,
                                              const StoreSources& sources, const EngineJobRunner& run_job) {
  if (!input.engine) return std::unexpected(std::string(kNoEngine));
  const auto package = read_package(input.assets_folder);
  if (!package) return std::unexpected(package.error().text);
  const auto record = package->game_record();
  if (!record) return std::unexpected(record.error());

  const std::string_view trimmed = trim_white_space(input.path);
  std::optional<std::string> folder;
  // A path of white space alone leaves the folder unset, the same as no path; "  /games/Foo "
  // becomes "/games/Foo".
  if (!trimmed.empty()) folder = std::string(trimmed);
  const auto candidate = discover_game(*record, folder, sources);
  // Returned as a value, not as unexpected, so the page gets a full result record; no job has run.
  if (!candidate) return nothing_found_result(input.path, folder.has_value()).to_json();

  auto result = run_job(events, inspection_request(*input.engine, *candidate, input.mode));
  if (!result) return std::unexpected(result.error());
  // Must follow the job, because it reads the engine's verdict in `valid`.
  finish_inspection(*result, *candidate, *record, input.mode);
  return result->to_json();
}

InspectionInput inspection_input(const Session& session, std::string_view path) {
  return {session.options.assets_folder, session.options.engine, session.options.mode, std::string(path)};
}

// The page's call: discovery in the system's stores, the inspection as an
// engine job whose progress events carry the page's optional "job" token.
CommandAnswer inspect_game(const page_protocol::InspectGame::Args& args, CommandContext& context) {
  // A local wrapper passed by reference, so it has to live until the inspection returns.
  JobTaggedEvents events(context.events, args.job);
  return inspect_game(inspection_input(context.session, args.path), events, store_sources(context.services),
                      command_engine_jobs(context));
}

}  // namespace installer
