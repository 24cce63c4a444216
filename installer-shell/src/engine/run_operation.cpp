#include "engine/run_operation.h"

#include <atomic>
#include <exception>

#include "engine/command_engine_jobs.h"
#include "engine/game_folder_lock.h"
#include "engine/job_events.h"
#include "engine/running_game.h"
#include "kernel/page_commands.h"
#include "platform/files.h"

namespace installer {
namespace {

// Clears the busy flag when the job has ended, however it ended.
class BusyFlagRelease {
 public:
  explicit BusyFlagRelease(std::atomic<bool>& busy) : busy_(busy) {}
  BusyFlagRelease(const BusyFlagRelease&) = delete;
  BusyFlagRelease& operator=(const BusyFlagRelease&) = delete;
  ~BusyFlagRelease() { busy_.exchange(false); }

 private:
  std::atomic<bool>& busy_;
};

std::expected<EngineResult, std::string> run_job_catching(const EngineJobRunner& run_job, platform::EventSink& events,
                                                          const EngineRequest& request) {
  try {
    return run_job(events, request);
  } catch (const std::exception& error) {
    return std::unexpected(std::string(kOperationCrashed) + ": " + error.what());
  } catch (...) {
    return std::unexpected(std::string(kOperationCrashed));
  }
}

}  // namespace

std::expected<EngineRequest, std::string> operation_engine_request(const Session& session,
                                                                   const OperationRequest& request) {
  const bool removal = request.operation == "uninstall";
  if (request.operation != "install" && !removal) return std::unexpected(std::string(kInvalidOperation));
  const bool removal_package = session.options.mode == "uninstall";
  if (removal_package && !removal) return std::unexpected(std::string(kRemovalOnlyPackage));

  EngineRequest engine_request{
      .engine = {},
      .operation = request.operation,
      .game_folder = request.path,
      .gender = request.gender,
      .backup = request.backup,
      .removal_worker = removal,
  };
  if (removal && !removal_package) {
    engine_request.engine =
        platform::path_text(platform::to_path(session.options.assets_folder) / platform::to_path(kRemovalWorkerName));
  } else if (session.options.engine) {
    engine_request.engine = *session.options.engine;
  } else {
    return std::unexpected(std::string(kNoEngine));
  }
  return engine_request;
}

EngineResult game_folder_busy_result(const OperationRequest& request) {
  EngineResult result;
  result.status = std::string(kStatusBusy);
  result.message = std::string(kGameFolderBusy);
  result.changes = "none";
  result.path = request.path;
  return result;
}

EngineResult game_running_result(const OperationRequest& request) {
  EngineResult result;
  result.status = "error";
  result.message = std::string(kCloseGameFirst);
  result.changes = "none";
  result.path = request.path;
  return result;
}

CommandAnswer run_operation(Session& session, platform::EventSink& events, const OperationRequest& request,
                            const EngineJobRunner& run_job, const ProcessQuery& processes) {
  const auto engine_request = operation_engine_request(session, request);
  if (!engine_request) return std::unexpected(engine_request.error());
  // Looked at before the Session changes, so a refusal leaves the installed
  // game folder for a launch; the game may still start after this look.
  const auto running = game_is_running(session.options.assets_folder, request.path, processes);
  if (!running) return std::unexpected(running.error());
  if (*running) return game_running_result(request).to_json();

  {
    auto installed = session.installed_game_folder.lock();
    if (!installed) return std::unexpected(installed.error());
    bool idle = false;
    if (!session.busy.compare_exchange_strong(idle, true)) return std::unexpected(std::string(kOperationRunning));
    **installed = std::nullopt;
  }
  const BusyFlagRelease release(session.busy);

  // Taken after the busy flag, so this shell's own second call is refused
  // as before; held until the job has ended, and by the engine too.
  auto lock = take_game_folder_lock(request.path);
  if (!lock) return std::unexpected(lock.error());
  std::optional<platform::FileLock>& held = *lock;
  if (!held.has_value()) return game_folder_busy_result(request).to_json();
  EngineRequest job_request = *engine_request;
  job_request.lock = &*held;
  job_request.watch = &session.engine_watch;

  const auto result = run_job_catching(run_job, events, job_request);
  // The lock file goes with the job, unless the engine still runs and
  // holds it: then it goes on holding it.
  if (result || result.error() != kEngineLeftRunning) held->remove();
  if (!result) return std::unexpected(result.error());
  if (request.operation == "install" && result->status == "success") {
    auto installed = session.installed_game_folder.lock();
    if (!installed) return std::unexpected(installed.error());
    **installed = result->path;
  }
  return result->to_json();
}

// The page's call: the optional "job" token goes back in every progress
// event of the operation's engine job.
CommandAnswer run_operation(const page_protocol::RunOperation::Args& args, CommandContext& context) {
  JobTaggedEvents events(context.events, args.job);
  return run_operation(context.session, events, OperationRequest{args.operation, args.path, args.gender, args.backup},
                       command_engine_jobs(context), context.services.processes);
}

}  // namespace installer
