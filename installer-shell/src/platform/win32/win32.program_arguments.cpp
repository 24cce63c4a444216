#include "platform/program_arguments.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/win32/win32.text.h"
#include "text/unicode.h"

namespace installer::platform {

std::expected<std::vector<std::string>, std::string> program_arguments() {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) return std::unexpected(last_error_text());
  std::vector<std::string> texts;
  std::string failure;
  for (int i = 0; i < count && failure.empty(); ++i) {
    auto text = installer::utf16_to_utf8(reinterpret_cast<const char16_t*>(arguments[i]));
    if (text) {
      texts.push_back(std::move(*text));
    } else {
      failure = text.error();
    }
  }
  LocalFree(arguments);
  if (!failure.empty()) return std::unexpected(failure);
  return texts;
}

}  // namespace installer::platform
