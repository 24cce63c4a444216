#include "main/command_table.h"

#include <array>

#include "kernel/page_commands.h"  // every command's function, generated from web/src/page-protocol.json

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
