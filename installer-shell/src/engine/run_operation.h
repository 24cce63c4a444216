// The `run_operation` page command: one installation or removal at a time,
// run as an engine job, with the installed game folder recorded in the
// Session after a successful installation.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "engine/engine_job.h"
#include "kernel/command_context.h"

namespace installer {

inline constexpr std::string_view kInvalidOperation = "Недопустимая операция";
inline constexpr std::string_view kRemovalOnlyPackage = "Этот пакет предназначен для удаления";
inline constexpr std::string_view kNoEngine = "Не задан файловый движок";
inline constexpr std::string_view kOperationRunning = "Операция уже выполняется";
inline constexpr std::string_view kOperationCrashed = "Операция завершилась аварийно";
inline constexpr std::string_view kRemovalWorkerName = "worker-uninstall.exe";
// The status of an operation not started because another one, of another
// shell or engine, works on the same game folder.
inline constexpr std::string_view kStatusBusy = "busy";

struct OperationRequest {
  std::string operation;  // "install" or "uninstall"
  std::string path;       // game folder as the page shows it
  std::string gender;
  bool backup = false;
};

// The engine request for an operation, or the refusal text: the operation
// and mode checks and the choice of program (the package's removal worker
// for a removal from an installation package, else the "--engine" program).
std::expected<EngineRequest, std::string> operation_engine_request(const Session& session,
                                                                   const OperationRequest& request);

// The answer to an operation not started because the game folder's lock is
// held elsewhere: status kStatusBusy, changes "none", so the page waits for
// the folder (wait_for_game_folder) and then inspects it again.
EngineResult game_folder_busy_result(const OperationRequest& request);

// The answer to an operation refused because the game runs from its
// folder: an EngineResult with status "error" and changes "none", so the
// page says why and offers the same action again.
EngineResult game_running_result(const OperationRequest& request);

// Runs on a worker thread and blocks until the engine job ends. Answers the
// EngineResult object or an error text; the busy flag is set for exactly
// the time of the job. No job starts while the game's program runs from
// the request's folder (`processes` lists the running programs), nor while
// another operation holds the folder's lock; the job holds it, and the
// Session's engine watch, while it runs.
CommandAnswer run_operation(Session& session, platform::EventSink& events, const OperationRequest& request,
                            const EngineJobRunner& run_job, const ProcessQuery& processes);

}  // namespace installer
