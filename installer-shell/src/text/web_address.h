// The one rule for what counts as a web address: the package's links, the
// package check and the addresses the page asks the shell to open.
#pragma once

#include <string_view>

namespace installer {

// "https://" or "http://" at the start, exact case.
bool is_web_address(std::string_view text);

}  // namespace installer
