// The page's commands: the table of names, argument types and the thread
// each runs on, the reading of their arguments, and the dispatcher that runs
// a page call: window-thread commands at once on the calling thread, task
// commands each on a thread of their own. Anything not in the table is
// refused before shell code runs, and every call is answered exactly once.
// The dispatcher's tasks end (and are joined) before the dispatcher itself;
// the session, events and services must outlive it.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kernel/command_context.h"
#include "kernel/task_runner.h"

namespace installer {

enum class CommandThread { window, task };
enum class ArgType { string, boolean };

struct ArgSpec {
  std::string_view name;
  ArgType type;
  bool optional = false;
};

// Arguments after reading: every present argument has its declared type.
class CommandArgs {
 public:
  explicit CommandArgs(std::map<std::string, Json, std::less<>> values) : values_(std::move(values)) {}
  const std::string& string(std::string_view name) const;
  bool boolean(std::string_view name) const;
  std::optional<std::string> optional_string(std::string_view name) const;

 private:
  std::map<std::string, Json, std::less<>> values_;
};

using CommandFunction = CommandAnswer (*)(const CommandArgs&, CommandContext&);

struct CommandRow {
  std::string_view name;
  CommandThread thread;
  std::span<const ArgSpec> args;
  CommandFunction run;
};

// The rows the shell knows; nullptr for any other name.
const CommandRow* find_command(std::string_view name);
std::span<const CommandRow> command_table();

// Reads the declared arguments from the page's argument object by exact
// name and JSON type. A null or missing optional argument is absent.
std::expected<CommandArgs, std::string> read_arguments(const CommandRow& row, const Json& args);

std::string unknown_command_text(std::string_view name);

class CommandDispatcher {
 public:
  CommandDispatcher(Session& session, platform::EventSink& events, const SystemServices& services,
                    std::size_t task_limit = kTaskLimit)
      : session_(session), events_(events), services_(services), tasks_(task_limit) {}

  void dispatch(const std::string& name, const Json& args, platform::WindowControl* window, platform::PageReply reply);

 private:
  Session& session_;
  platform::EventSink& events_;
  const SystemServices& services_;
  TaskRunner tasks_;  // last: joined first
};

inline constexpr std::string_view kTooManyTasks = "Слишком много команд выполняется одновременно";

// Runs one row with its arguments; a command that throws fails with a text.
CommandAnswer run_command(const CommandRow& row, const Json& args, CommandContext& context);

}  // namespace installer
