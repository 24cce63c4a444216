#include "engine/engine_rights.h"

#include "engine/program_image.h"
#include "kernel/package.h"
#include "platform/directories.h"
#include "platform/elevation.h"
#include "platform/files.h"
#include "text/path_rules.h"

namespace installer {
namespace {

bool program_asks_for_administrator(const std::string& engine) {
  const auto program = platform::to_path(engine);
  const auto bytes = platform::read_file_at_most(program, kProgramHeadBytes);
  // An unreadable or too big program is left to its start.
  if (!bytes) return false;
  const std::optional<std::string>& head = *bytes;
  if (!head) return false;
  const auto image = read_program_image(*head);
  return image && installer::program_asks_for_administrator(*image, platform::path_text(program.filename()));
}

// The files the package names: its validation files and its executable.
std::vector<std::string> package_named_files(const std::string& assets_folder) {
  std::vector<std::string> files;
  const auto package = read_package(assets_folder);
  if (!package) return files;
  if (const auto record = package->game_record()) files = record->validation_files;
  if (const std::string executable = package->executable(); !executable.empty()) files.push_back(executable);
  return files;
}

}  // namespace

std::optional<bool> game_folder_allows_changes(const std::string& game_folder,
                                               const std::vector<std::string>& named_files) {
  const auto folder = platform::folder_allows_changes(platform::to_path(game_folder));
  // A folder whose security cannot be read is left to the engine's own check.
  if (!folder) return std::nullopt;
  if (!*folder) return false;
  std::size_t looked = 0;
  const auto refused = [](const std::expected<bool, std::string>& allowed) { return allowed == false; };
  for (const std::string& named : named_files) {
    if (looked == kProtectionCheckLimit) return true;
    // Only plain relative paths lead into the folder.
    if (!native_path_rules().is_plain_relative(named)) continue;
    const std::string path = native_path_rules().join(game_folder, named);
    if (platform::file_kind(path) != platform::FileKind::regular_file) continue;
    ++looked;
    if (refused(platform::file_allows_changes(platform::to_path(path)))) return false;
  }
  const auto entries = platform::list_directory(game_folder);
  if (!entries) return true;
  for (const auto& entry : *entries) {
    if (looked == kProtectionCheckLimit) break;
    if (platform::file_kind(entry.path) != platform::FileKind::directory) continue;
    ++looked;
    if (refused(platform::folder_allows_changes(platform::to_path(entry.path)))) return false;
  }
  return true;
}

std::string_view administrator_needed_text(std::string_view operation) {
  if (operation == "uninstall") return kRemovalNeedsAdministrator;
  if (operation == "inspect") return kInspectionNeedsAdministrator;
  return kInstallNeedsAdministrator;
}

std::string network_folder_failure(std::string_view engine_text) {
  while (!engine_text.empty() && (engine_text.back() == '.' || engine_text.back() == ' ')) engine_text.remove_suffix(1);
  if (engine_text.empty()) return std::string(kNetworkFolderDecides);
  return std::string(engine_text) + ". " + std::string(kNetworkFolderDecides);
}

std::string restart_offer(std::string_view text, bool other_account) {
  return other_account ? std::string(kOtherAccountNote) + std::string(text) : std::string(text);
}

std::optional<std::string> rights_refusal(const RightsFacts& facts) {
  if (facts.elevated) return std::nullopt;
  if (facts.folder_on_network) {
    // An elevated copy would not reach the folder: no restart is offered.
    if (facts.elevation_available && facts.program_asks_for_administrator) {
      return std::string(kNetworkFolderNeedsAdministrator);
    }
    return std::nullopt;
  }
  const bool folder_refused = facts.folder_allows_changes == false;
  if (!facts.elevation_available) {
    if (folder_refused) return std::string(kFolderNotWritable);
    return std::nullopt;
  }
  const bool other = facts.elevation_as_other_account;
  if (facts.program_asks_for_administrator) return restart_offer(administrator_needed_text(facts.operation), other);
  if (folder_refused) {
    return restart_offer(facts.operation == "uninstall" ? kProtectedFolderForRemoval : kProtectedFolderForInstall,
                         other);
  }
  return std::nullopt;
}

bool start_needs_elevation(std::string_view job_error) {
  return job_error.starts_with(kEngineStartFailed) && job_error.ends_with(" (os error 740)");
}

EngineJobRunner with_rights_check(EngineJobRunner run_job, ElevationServices elevation, std::string assets_folder) {
  return [run_job = std::move(run_job), elevation = std::move(elevation), assets_folder = std::move(assets_folder)](
             platform::EventSink& events, const EngineRequest& request) -> std::expected<EngineResult, std::string> {
    RightsFacts facts{.operation = request.operation,
                      .elevation_available = elevation.available(),
                      .elevated = elevation.elevated(),
                      .program_asks_for_administrator = false,
                      .folder_allows_changes = std::nullopt,
                      .folder_on_network = platform::folder_on_network(platform::to_path(request.game_folder)),
                      .elevation_as_other_account = false};
    if (facts.elevation_available && !facts.elevated) facts.elevation_as_other_account = elevation.other_account();
    if (!facts.elevated) {
      if (facts.elevation_available)
        facts.program_asks_for_administrator = program_asks_for_administrator(request.engine);
      // Inspection only reads the folder; a network folder's own rights are the share's.
      if (request.operation != "inspect" && !facts.folder_on_network) {
        facts.folder_allows_changes =
            game_folder_allows_changes(request.game_folder, package_named_files(assets_folder));
      }
    }
    if (auto refusal = rights_refusal(facts)) return std::unexpected(std::move(*refusal));
    auto result = run_job(events, request);
    if (!result && facts.elevation_available && !facts.elevated && start_needs_elevation(result.error())) {
      if (facts.folder_on_network) return std::unexpected(std::string(kNetworkFolderNeedsAdministrator));
      return std::unexpected(
          restart_offer(administrator_needed_text(request.operation), facts.elevation_as_other_account));
    }
    if (facts.folder_on_network && request.operation != "inspect") {
      if (!result) return std::unexpected(network_folder_failure(result.error()));
      if (result->status == "error") result->message = network_folder_failure(result->message);
    }
    return result;
  };
}

}  // namespace installer
