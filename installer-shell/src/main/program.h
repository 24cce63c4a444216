// The program on either system: reads the command line once into the run's
// options and fills the Session from them,
// registers it with the web view host together with the command table and
// the window handlers, and runs the host until the window closes. A package
// check ("--check-package") prints its report and ends before any host.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/run_options.h"
#include "platform/web_view_host.h"

namespace installer {

// `args`: the program's arguments as UTF-8, program path included. Returns
// the exit status.
int run_program(const std::vector<std::string>& args);

// What the web view host is told of the run when it is made.
platform::HostOptions host_options(const RunOptions& options);

// Makes the web view host for the run; asked only once the arguments have
// passed their checks.
using WebViewHostFactory = std::function<std::expected<std::unique_ptr<platform::WebViewHost>, std::string>(
    const platform::HostOptions& options)>;

// The same on the host `create_host` makes (the system's own:
// platform::create_web_view_host).
int run_program(const std::vector<std::string>& args, const WebViewHostFactory& create_host);

}  // namespace installer
