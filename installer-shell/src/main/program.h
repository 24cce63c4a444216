// The program on either system: reads the command line into the Session,
// registers it with the window host together with the command table and
// the window handlers, and runs the host until the window closes.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/window_host.h"

namespace installer {

// `args`: the program's arguments as UTF-8, program path included. Returns
// the exit status.
int run_program(const std::vector<std::string>& args);

// Makes the window host from the program's arguments; asked only once the
// arguments have passed their checks.
using WindowHostFactory = std::function<std::expected<std::unique_ptr<platform::WindowHost>, std::string>(
    const std::vector<std::string>& args)>;

// The same on the host `create_host` makes (the system's own:
// platform::create_window_host).
int run_program(const std::vector<std::string>& args, const WindowHostFactory& create_host);

}  // namespace installer
