/*
 * Answers nullopt for every locale name, as no codeset applies here.
 */
#include "platform/locales.h"

namespace installer::platform {

std::optional<std::string> locale_codeset(std::string_view /*name*/) { return std::nullopt; }

}  // namespace installer::platform
