// The `close_window` and `minimize_window` page commands: they act on the
// calling window.
#pragma once

#include "kernel/command_context.h"

namespace installer {

inline constexpr std::string_view kWaitForOperation = "Дождитесь завершения операции";

CommandAnswer minimize_window(CommandContext& context);
// Refused while an operation runs; otherwise closes the window.
CommandAnswer close_window(CommandContext& context);

// A system close request is vetoed, silently, while an operation runs.
bool close_request_allowed(const Session& session);

}  // namespace installer
