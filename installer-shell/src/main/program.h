// The program on either system: reads the command line into the Session,
// registers it with the window host together with the command table and
// the window handlers, and runs the host until the window closes.
#pragma once

#include <string>
#include <vector>

namespace installer {

// `args`: the program's arguments as UTF-8, program path included. Returns
// the exit status.
int run_program(const std::vector<std::string>& args);

}  // namespace installer
