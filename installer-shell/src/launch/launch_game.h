// The `launch_game` page command: starts the game in the folder this run
// installed the translation into, through Steam or directly, and succeeds
// only once a new process of the game's executable is seen. How a found
// folder starts is its store's (the store table's row of its label).
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "discovery/store_discovery.h"
#include "engine/game_executable.h"
#include "engine/game_processes.h"
#include "kernel/command_context.h"
#include "kernel/package.h"
#include "kernel/wine.h"

namespace installer {

inline constexpr std::string_view kLaunchUnavailable = "Запуск игры сейчас недоступен";
inline constexpr std::string_view kFinishInstallationFirst = "Сначала завершите установку перевода";
inline constexpr std::string_view kLaunchFolderUnavailable = "Папка запуска игры недоступна";
inline constexpr std::string_view kGameStartFailed = "Не удалось запустить игру: ";
inline constexpr std::string_view kLaunchWorkAborted = "Запуск игры прерван из-за внутренней ошибки";

// Finds the folder the translation went into again, with its store label.
using GameFinder = std::function<std::optional<GameCandidate>(const GameRecord&, const std::string& folder)>;

// What the launch asks of the system: the command's services, the finding
// of the folder (store discovery over those services in the program; tests
// put a stand-in in its place) and the request to stop.
struct LaunchServices {
  const SystemServices& system;
  GameFinder discover;
  std::stop_token stop;  // ends the wait for the game when the window has closed
};
LaunchServices launch_services(const SystemServices& services, std::stop_token stop = {});

// Starts a store's game its store's way: its address through the system's
// handler, else the first launcher command whose program is found on PATH.
// The way's failure text when neither starts; an elevated run without a
// desktop shell starts neither and gets that text instead.
std::expected<void, std::string> start_through_launcher(const LaunchWay& way, const SystemServices& system);

// A 32-bit Windows game started directly on Linux, where the prefix it runs
// in (with_game_prefix, asking `stores`) is made without Wine's 32-bit
// system.
bool game_needs_missing_32_bit_wine(const std::string& executable, const StoreLookups& stores = {});

// Reads the package afresh, finds the folder again, starts the game and
// waits for it to appear. Blocks for up to about 30 seconds (two minutes on
// Linux for a start through a store's launcher).
std::expected<void, std::string> run_launch_work(const std::string& assets_folder, const std::string& game_folder,
                                                 const LaunchServices& services);

// The command: refusals first, then the launch work. Runs on a worker thread.
CommandAnswer launch_game(Session& session, const LaunchServices& services);

}  // namespace installer
