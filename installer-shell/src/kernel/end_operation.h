// The `end_operation` page command: the player's answer to the offer to
// end an engine that has fallen silent.
#pragma once

#include "kernel/command_context.h"

namespace installer {

// True when the running operation's engine was silent and is now being
// ended (its job answers the operation as failed); false when there is
// nothing to end: no operation, or its engine has spoken or ended first.
CommandAnswer end_operation(Session& session);

}  // namespace installer
