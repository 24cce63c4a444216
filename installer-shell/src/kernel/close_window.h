// The `close_window` page command: the window's close button.
#pragma once

#include <string_view>

#include "kernel/command_context.h"

namespace installer {

inline constexpr std::string_view kWaitForOperation = "Дождитесь завершения операции";

// A system close request is vetoed, silently, while an operation runs.
bool close_request_allowed(const Session& session);

}  // namespace installer
