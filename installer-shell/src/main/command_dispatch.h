// Runs a page call: window-thread commands at once on the calling thread,
// task commands on the worker pool. Every call is answered exactly once.
#pragma once

#include "main/command_router.h"
#include "kernel/task_pool.h"

namespace installer {

class CommandDispatcher {
 public:
  CommandDispatcher(Session& session, EventSink& events, const SystemServices& services, TaskPool& pool)
      : session_(session), events_(events), services_(services), pool_(pool) {}

  void dispatch(const std::string& name, const Json& args, WindowControl* window, PageReply reply);

 private:
  Session& session_;
  EventSink& events_;
  const SystemServices& services_;
  TaskPool& pool_;
};

// Runs one row with its arguments; a command that throws fails with a text.
CommandAnswer run_command(const CommandRow& row, const Json& args, CommandContext& context);

}  // namespace installer
