// The `close_window` page command: the window's close button.
#pragma once

#include <string_view>

#include "kernel/command_context.h"
#include "kernel/page_protocol.h"

namespace installer {

inline constexpr std::string_view kWaitForOperation = "Дождитесь завершения операции";

// Refused while an operation runs; otherwise closes the calling window.
CommandAnswer close_window(const page_protocol::CloseWindow::Args& args, CommandContext& context);

// A system close request is vetoed, silently, while an operation runs.
bool close_request_allowed(const Session& session);

}  // namespace installer
