// Runs a page call: window-thread commands at once on the calling thread,
// task commands on the worker pool. Every call is answered exactly once.
#pragma once

#include <functional>

#include "main/command_router.h"
#include "kernel/task_pool.h"

namespace installer {

class CommandDispatcher {
 public:
  // ok=true: the command's JSON value; ok=false: the error text as a JSON
  // string. May be called from a worker thread.
  using Reply = std::function<void(bool ok, Json value)>;

  CommandDispatcher(Session& session, EventSink& events, HostServices& services, TaskPool& pool)
      : session_(session), events_(events), services_(services), pool_(pool) {}

  void dispatch(const std::string& name, const Json& args, WindowControl* window, Reply reply);

 private:
  Session& session_;
  EventSink& events_;
  HostServices& services_;
  TaskPool& pool_;
};

// Runs one row with its arguments; a command that throws fails with a text.
CommandAnswer run_command(const CommandRow& row, const Json& args, CommandContext& context);

}  // namespace installer
