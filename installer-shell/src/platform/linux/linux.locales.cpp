// Locale codesets through POSIX newlocale and nl_langinfo_l.
#include <langinfo.h>
#include <clocale>

#include "platform/locales.h"

namespace installer::platform {

std::optional<std::string> locale_codeset(std::string_view name) {
  const std::string text(name);
  // newlocale fails with ENOENT for a locale that is not generated; the
  // process's own locale is never changed.
  locale_t locale = newlocale(LC_CTYPE_MASK, text.c_str(), nullptr);
  if (locale == nullptr) return std::nullopt;
  std::string codeset = nl_langinfo_l(CODESET, locale);
  freelocale(locale);
  return codeset;
}

}  // namespace installer::platform
