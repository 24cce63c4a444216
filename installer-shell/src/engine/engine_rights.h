// The rights an engine job needs, known before the engine starts: whether
// the engine program asks for administrator rights, and whether the
// player's account may change the game folder. Where the system can give
// administrator rights the answer is a text the page offers a restart for
// (every such text ends with kAdministratorNeededEnding); where it cannot,
// a folder the account may not change is refused outright.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/engine_job.h"
#include "kernel/system_services.h"

namespace installer {

inline constexpr std::string_view kAdministratorNeededEnding = "нужны права администратора";
inline constexpr std::string_view kInstallNeedsAdministrator = "Для установки нужны права администратора";
inline constexpr std::string_view kRemovalNeedsAdministrator = "Для удаления нужны права администратора";
inline constexpr std::string_view kInspectionNeedsAdministrator = "Для проверки папки игры нужны права администратора";
inline constexpr std::string_view kProtectedFolderForInstall =
    "Папка игры защищена от изменений. Для установки нужны права администратора";
inline constexpr std::string_view kProtectedFolderForRemoval =
    "Папка игры защищена от изменений. Для удаления нужны права администратора";
inline constexpr std::string_view kFolderNotWritable =
    "Нет прав на изменение папки игры. Выберите другую папку или разрешите своей учётной записи запись в неё";

// How much of the engine's file is read to find its manifest; the resource
// section of a program sits near its start, and a bigger file is left to
// the start's own answer.
inline constexpr std::size_t kProgramHeadBytes = std::size_t{64} << 20;

struct RightsFacts {
  std::string_view operation;  // "inspect", "install" or "uninstall"
  bool elevation_available = false;
  bool elevated = false;
  bool program_asks_for_administrator = false;
  // Whether the account may change the game folder; nothing when it was
  // not asked (inspection, an elevated run) or could not be told.
  std::optional<bool> folder_allows_changes;
};

// The text that stops the job before the engine starts, or nothing.
std::optional<std::string> rights_refusal(const RightsFacts& facts);

// True for the job error of an engine start that Windows refused because
// the program needs administrator rights (ERROR_ELEVATION_REQUIRED, 740).
bool start_needs_elevation(std::string_view job_error);

// The "needs administrator rights" text of an operation.
std::string_view administrator_needed_text(std::string_view operation);

// The engine jobs of `run_job`, each stopped before it starts when the
// rights say so, and with a refused start turned into the same text.
EngineJobRunner with_rights_check(EngineJobRunner run_job, ElevationServices elevation);

}  // namespace installer
