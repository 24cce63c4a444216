// What a page command receives besides its arguments: the Session, the way
// to emit events to the page, the system services and, for window-thread
// commands, the calling window; for task commands, the request to stop.
#pragma once

#include <expected>
#include <stop_token>
#include <string>

#include "kernel/session.h"
#include "kernel/system_services.h"
#include "platform/main_window.h"
#include "platform/page_output.h"
#include "text/json.h"

namespace installer {

using CommandAnswer = std::expected<Json, std::string>;

struct CommandContext {
  Session& session;
  platform::EventSink& events;
  const SystemServices& services;
  platform::WindowControl* window = nullptr;  // set for window-thread commands
  // Requested when the window has closed: a task's long waits end early.
  std::stop_token stop{};
};

}  // namespace installer
