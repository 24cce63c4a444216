#pragma once

#include <string>
#include <string_view>

namespace installer {

// Standard alphabet with "=" padding, on one line.
std::string base64_encode(std::string_view bytes);

}  // namespace installer
