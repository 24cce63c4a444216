// Seeing the started game: the running processes whose image is the game's
// executable, and the wait for one that was not running before.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/game_executable.h"
#include "kernel/system_services.h"
#include "text/path_rules.h"

namespace installer {

inline constexpr std::string_view kGameExecutableUnavailable = "Исполняемый файл игры недоступен";
inline constexpr std::string_view kProcessCheckFailed = "Не удалось проверить запуск игры: ";
inline constexpr std::string_view kStartNotConfirmed =
    "Не удалось подтвердить запуск игры. Проверьте сообщения игрового клиента и попробуйте еще раз.";

inline constexpr std::chrono::milliseconds kConfirmPollInterval{100};
inline constexpr std::chrono::seconds kConfirmDeadline{30};
// A start through a store's launcher on Linux: a cold Steam, a first Proton
// prefix or shader processing take longer than half a minute.
inline constexpr std::chrono::seconds kLauncherConfirmDeadline{kWindowsPaths ? 30 : 120};

using ProcessIds = std::vector<std::uint32_t>;

// Names compared with A-Z folded to a-z and every other byte exactly.
bool same_executable_name(std::string_view a, std::string_view b);

// The ids, in snapshot order, of the processes whose image resolves to
// `executable`, or (a Windows game on Linux) that Wine runs it in: Wine's
// loader with the executable's Wine path as its first argument. Processes
// that cannot be examined are passed over.
std::expected<ProcessIds, std::string> find_game_processes(std::string_view executable, const ProcessQuery& processes);

// The ids of Steam's reaper processes that run the app `app_id`: an image
// named "reaper" whose command line holds "SteamLaunch" and "AppId=<id>"
// (native, Proton and Flatpak Steam alike start every game under one).
ProcessIds find_steam_reapers(std::string_view app_id, const std::vector<platform::ProcessEntry>& entries,
                              const ProcessQuery& processes);

// A game Steam starts: its own processes (find_game_processes), then the
// reapers of its app id.
std::expected<ProcessIds, std::string> find_steam_game_processes(std::string_view executable, std::string_view app_id,
                                                                 const ProcessQuery& processes);

// The ids of the processes other than this shell whose program lies inside
// `folder` (its final path, elements compared after ASCII case folding):
// the image as reported or as its final path, or the program Wine runs
// (its first argument: Wine's Z:, or another drive resolved through the
// folder's prefix). A game's launcher that starts the real program under
// another name, or a store's start that goes through one, is so seen.
std::expected<ProcessIds, std::string> find_folder_processes(std::string_view folder, const ProcessQuery& processes);

inline constexpr std::string_view kLaunchWaitEnded = "Установщик закрыт до подтверждения запуска игры";

// Looks at once, then every 100 ms, for an id not in `baseline`; gives up
// when a look after the deadline (30 seconds unless told) still finds none,
// or at once when `stop` is requested (the game, if it starts, is not the
// shell's).
std::expected<void, std::string> confirm_game_start(const std::function<std::expected<ProcessIds, std::string>()>& find,
                                                    std::span<const std::uint32_t> baseline,
                                                    const MonotonicClock& clock, const std::stop_token& stop = {},
                                                    std::chrono::seconds wait = kConfirmDeadline);

}  // namespace installer
