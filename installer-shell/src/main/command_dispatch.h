// Runs a page call: window-thread commands at once on the calling thread,
// task commands each on a thread of their own. Every call is answered
// exactly once. The dispatcher's tasks end (and are joined) before the
// dispatcher itself; the session, events and services must outlive it.
#pragma once

#include "main/command_router.h"
#include "kernel/task_runner.h"

namespace installer {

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
