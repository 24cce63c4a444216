#include "engine/engine_rights.h"

#include "engine/program_image.h"
#include "platform/elevation.h"
#include "platform/files.h"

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

std::optional<bool> folder_allows_changes(const std::string& folder) {
  const auto allowed = platform::folder_allows_changes(platform::to_path(folder));
  // A folder whose security cannot be read is left to the engine's own check.
  if (!allowed) return std::nullopt;
  return *allowed;
}

}  // namespace

std::string_view administrator_needed_text(std::string_view operation) {
  if (operation == "uninstall") return kRemovalNeedsAdministrator;
  if (operation == "inspect") return kInspectionNeedsAdministrator;
  return kInstallNeedsAdministrator;
}

std::optional<std::string> rights_refusal(const RightsFacts& facts) {
  if (facts.elevated) return std::nullopt;
  const bool folder_refused = facts.folder_allows_changes == false;
  if (!facts.elevation_available) {
    if (folder_refused) return std::string(kFolderNotWritable);
    return std::nullopt;
  }
  if (facts.program_asks_for_administrator) return std::string(administrator_needed_text(facts.operation));
  if (folder_refused) {
    return std::string(facts.operation == "uninstall" ? kProtectedFolderForRemoval : kProtectedFolderForInstall);
  }
  return std::nullopt;
}

bool start_needs_elevation(std::string_view job_error) {
  return job_error.starts_with(kEngineStartFailed) && job_error.ends_with(" (os error 740)");
}

EngineJobRunner with_rights_check(EngineJobRunner run_job, ElevationServices elevation) {
  return [run_job = std::move(run_job), elevation = std::move(elevation)](
             platform::EventSink& events, const EngineRequest& request) -> std::expected<EngineResult, std::string> {
    RightsFacts facts{.operation = request.operation,
                      .elevation_available = elevation.available(),
                      .elevated = elevation.elevated(),
                      .program_asks_for_administrator = false,
                      .folder_allows_changes = std::nullopt};
    if (!facts.elevated) {
      if (facts.elevation_available)
        facts.program_asks_for_administrator = program_asks_for_administrator(request.engine);
      // Inspection only reads the folder.
      if (request.operation != "inspect") facts.folder_allows_changes = folder_allows_changes(request.game_folder);
    }
    if (auto refusal = rights_refusal(facts)) return std::unexpected(std::move(*refusal));
    auto result = run_job(events, request);
    if (!result && facts.elevation_available && !facts.elevated && start_needs_elevation(result.error())) {
      return std::unexpected(std::string(administrator_needed_text(request.operation)));
    }
    return result;
  };
}

}  // namespace installer
