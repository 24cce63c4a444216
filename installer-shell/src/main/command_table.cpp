#include "main/command_table.h"

#include <array>

#include "discovery/browse_game.h"
#include "discovery/inspect_game.h"
#include "engine/restart_elevated.h"
#include "engine/run_operation.h"
#include "engine/wait_for_game_folder.h"
#include "kernel/capture_screenshot.h"
#include "kernel/close_window.h"
#include "kernel/end_operation.h"
#include "kernel/minimize_window.h"
#include "kernel/open_game_folder.h"
#include "kernel/open_link.h"
#include "kernel/package_info.h"
#include "launch/launch_game.h"

namespace installer {
namespace {

namespace protocol = page_protocol;

// Every page command, one row each: its record, its thread, its function.
// Work that may wait (the engine, the chooser, the system's prompts, a
// game's start) runs as a task.
constexpr auto kCommands = std::to_array<CommandRow>({
    command<protocol::PackageInfo, package_info>(CommandThread::window),
    command<protocol::CloseWindow, close_window>(CommandThread::window),
    command<protocol::MinimizeWindow, minimize_window>(CommandThread::window),
    command<protocol::RunOperation, run_operation>(CommandThread::task),
    command<protocol::OpenLink, open_link>(CommandThread::window),
    command<protocol::OpenGameFolder, open_game_folder>(CommandThread::window),
    command<protocol::LaunchGame, launch_game>(CommandThread::task),
    command<protocol::InspectGame, inspect_game>(CommandThread::task),
    command<protocol::BrowseGame, browse_game>(CommandThread::task),
    command<protocol::CaptureScreenshot, capture_screenshot>(CommandThread::window),
    // The elevation prompt is system UI: it runs on a task's thread.
    command<protocol::RestartElevated, restart_elevated>(CommandThread::task),
    command<protocol::EndOperation, end_operation>(CommandThread::window),
    command<protocol::WaitForGameFolder, wait_for_game_folder>(CommandThread::task),
});
static_assert(covers_record(kCommands),
              "every command of web/src/page-protocol.json needs exactly one row here, and only those");

}  // namespace

std::span<const CommandRow> command_table() { return kCommands; }

const CommandRow* find_command(std::string_view name) {
  for (const auto& row : kCommands) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

}  // namespace installer
