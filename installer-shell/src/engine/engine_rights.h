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
#include <vector>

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
    "Нет прав на изменение папки игры. Выберите другую папку или разрешите своей учетной записи запись в нее";

inline constexpr std::string_view kNetworkFolderNeedsAdministrator =
    "Программе установки нужны права администратора, а с ними сетевая папка игры недоступна. "
    "Перенесите игру на этот компьютер";
inline constexpr std::string_view kNetworkFolderDecides =
    "Папка игры в сетевой папке: права на изменения в ней задает сама сетевая папка и ее владелец";

// How much of the engine's file is read to find its manifest; the resource
// section of a program sits near its start, and a bigger file is left to
// the start's own answer.
inline constexpr std::size_t kProgramHeadBytes = std::size_t{64} << 20;

// Put before a text that offers the restart when the restart would run as
// another account (this one is a standard account).
inline constexpr std::string_view kOtherAccountNote =
    "Права даст учетная запись администратора: пароль введет он, а папку игры установщик передаст отсюда. ";

// How many entries the protection check looks at besides the folder: the
// files the package names, then the folder's immediate subfolders. A
// game folder of any size is read no deeper and no further.
inline constexpr std::size_t kProtectionCheckLimit = 256;

// Whether the account may change the game folder where the engine writes:
// the folder itself, the existing files the package names (its validation
// files and executable, relative to the folder) and the folder's
// immediate subfolders, at most kProtectionCheckLimit of those. Any of
// them it may not change makes the folder protected (false); a part whose
// security cannot be read is left to the engine. Nothing when the folder's
// own security cannot be read.
std::optional<bool> game_folder_allows_changes(const std::string& game_folder,
                                               const std::vector<std::string>& named_files);

struct RightsFacts {
  std::string_view operation;  // "inspect", "install" or "uninstall"
  bool elevation_available = false;
  bool elevated = false;
  bool program_asks_for_administrator = false;
  // Whether the account may change the game folder; nothing when it was
  // not asked (inspection, an elevated run, a network folder) or could not
  // be told.
  std::optional<bool> folder_allows_changes;
  // A game folder on another machine: its share's rights decide, and an
  // elevated copy would not see the player's network drives.
  bool folder_on_network = false;
  // The restart would run as another account.
  bool elevation_as_other_account = false;
};

// The text that stops the job before the engine starts, or nothing.
std::optional<std::string> rights_refusal(const RightsFacts& facts);

// True for the job error of an engine start that Windows refused because
// the program needs administrator rights (ERROR_ELEVATION_REQUIRED, 740).
bool start_needs_elevation(std::string_view job_error);

// A failed engine job's text on a network folder: the engine's own text
// (when there is one) followed by kNetworkFolderDecides.
std::string network_folder_failure(std::string_view engine_text);

// The "needs administrator rights" text of an operation.
std::string_view administrator_needed_text(std::string_view operation);

// A text that offers the restart, with kOtherAccountNote before it when the
// restart would run as another account.
std::string restart_offer(std::string_view text, bool other_account);

// The engine jobs of `run_job`, each stopped before it starts when the
// rights say so, and with a refused start turned into the same text. On a
// network folder nothing is judged locally and no elevation is offered;
// a failure there says that the share's rights decide.
// The package's files are those of `assets_folder`'s package.json.
EngineJobRunner with_rights_check(EngineJobRunner run_job, ElevationServices elevation, std::string assets_folder);

}  // namespace installer
