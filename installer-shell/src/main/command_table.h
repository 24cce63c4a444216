// The page's commands: one row each, naming the command's record (its name
// and arguments, from web/src/page-protocol.json), the thread it runs on
// and its function. Anything not in the table is refused before shell code
// runs.
#pragma once

#include <span>
#include <string_view>

#include "kernel/command_context.h"
#include "main/command_arguments.h"

namespace installer {

// Window commands run at once on the window's thread; task commands each on
// a thread of their own, with a stop token the window's close requests.
enum class CommandThread { window, task };

struct CommandRow {
  std::string_view name;
  CommandThread thread;
  std::span<const page_protocol::RecordedValue> args;
  // Reads the page's arguments by the record, then runs the command.
  CommandAnswer (*run)(const Json& args, CommandContext& context);
};

template <PageCommand Command>
using CommandFunction = CommandAnswer (*)(const typename Command::Args&, CommandContext&);

// The row of a recorded command run by `Function` on `thread`.
template <PageCommand Command, CommandFunction<Command> Function>
constexpr CommandRow command(CommandThread thread) {
  return {Command::kName, thread, Command::kRecord, [](const Json& args, CommandContext& context) -> CommandAnswer {
            auto read = read_arguments<Command>(args);
            if (!read) return std::unexpected(std::move(read.error()));
            return Function(*read, context);
          }};
}

// The rows the shell knows; nullptr for any other name.
const CommandRow* find_command(std::string_view name);
std::span<const CommandRow> command_table();

// True when `rows` hold every recorded command exactly once and nothing
// else: the table's own check, at compile time.
constexpr bool covers_record(std::span<const CommandRow> rows) {
  if (rows.size() != page_protocol::kCommands.size()) return false;
  for (const auto& recorded : page_protocol::kCommands) {
    int found = 0;
    for (const auto& row : rows) found += row.name == recorded.name ? 1 : 0;
    if (found != 1) return false;
  }
  return true;
}

}  // namespace installer
