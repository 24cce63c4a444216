// The `minimize_window` page command: the window's minimize button.
#pragma once

#include "kernel/command_context.h"
#include "kernel/page_protocol.h"

namespace installer {

// Minimizes the calling window.
CommandAnswer minimize_window(const page_protocol::MinimizeWindow::Args& args, CommandContext& context);

}  // namespace installer
