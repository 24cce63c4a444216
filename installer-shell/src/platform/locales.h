// The system's locales: whether a locale name the environment gives is one
// the system has generated, and the text encoding it uses.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace installer::platform {

// The codeset ("UTF-8", "ISO-8859-5", ...) of the locale `name` names, when
// the system has that locale; nullopt when it has not (and on Windows,
// whose programs take no locale from the environment).
std::optional<std::string> locale_codeset(std::string_view name);

}  // namespace installer::platform
