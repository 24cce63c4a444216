// The `inspect_game` page command: find or classify the game folder, let
// the engine inspect it, and add the shell's own check of the folder.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "discovery/store_discovery.h"
#include "engine/engine_job.h"
#include "engine/run_operation.h"
#include "kernel/command_context.h"
#include "kernel/package.h"

namespace installer {

inline constexpr std::string_view kPlatformNotFound = "Игра не найдена";
inline constexpr std::string_view kGiveFullPath = "Укажите полный путь к папке";
inline constexpr std::string_view kGameNotFound = "Игра не найдена. Выберите папку игры вручную";
inline constexpr std::string_view kGameFilesMissing = "В папке не найдены нужные файлы игры";
inline constexpr std::string_view kOtherGameBuild = "Перевод собран для другой версии игры";

// What inspect_game copies out of the Session, plus the page's argument.
struct InspectionInput {
  std::string assets_folder;
  std::optional<std::string> engine;
  std::string mode;
  std::string path;  // exactly as the page sent it
};

// The answer when discovery yields no folder; the engine is not run.
EngineResult nothing_found_result(std::string_view path_argument, bool folder_given);

// The engine job that inspects a discovered folder.
EngineRequest inspection_request(const std::string& engine, const GameCandidate& candidate, std::string_view mode);

// The shell's view added to the engine's record: the platform label when
// the engine calls the folder valid, and the folder check's warning
// (skipped in "uninstall" mode).
void finish_inspection(EngineResult& result, const GameCandidate& candidate, const GameRecord& record,
                       std::string_view mode);

// Nothing when the folder is fine, else kGameFilesMissing or kOtherGameBuild.
std::optional<std::string> check_game_folder(const GameRecord& record, std::string_view folder);

// What inspect_game copies out of the Session.
InspectionInput inspection_input(const Session& session, std::string_view path);

// The command: discovery in `sources`, the inspection through `run_job`.
std::expected<Json, std::string> inspect_game(const InspectionInput& input, platform::EventSink& events,
                                              const StoreSources& sources, const EngineJobRunner& run_job);

}  // namespace installer
