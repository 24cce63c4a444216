#include "platform/console.h"

namespace installer::platform {

// The standard streams of a Linux program already reach its terminal.
ParentConsole::ParentConsole() = default;
ParentConsole::~ParentConsole() = default;

}  // namespace installer::platform
