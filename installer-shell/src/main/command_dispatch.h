// The dispatcher that runs a page call: the command's row from the table,
// window-thread commands at once on the calling thread, task commands each
// on a thread of their own. Every call is answered exactly once. The
// dispatcher's tasks end (and are joined) before the dispatcher itself; the
// session, events and services must outlive it.
#pragma once

#include <string>
#include <string_view>

#include "kernel/command_context.h"
#include "kernel/task_runner.h"
#include "main/command_table.h"

namespace installer {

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

// Runs one row with the page's arguments; a command that throws fails with
// a text.
CommandAnswer run_command(const CommandRow& row, const Json& args, CommandContext& context);

}  // namespace installer
