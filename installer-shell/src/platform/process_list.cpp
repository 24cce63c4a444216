#include "platform/process_list.h"

#include <cstdio>

namespace installer::platform {

std::string hresult_text(std::uint32_t win32_error) {
  // Codes of zero or below are HRESULTs already; others go to FACILITY_WIN32.
  const std::uint32_t hresult =
      static_cast<std::int32_t>(win32_error) <= 0 ? win32_error : ((win32_error & 0xFFFFu) | 0x80070000u);
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hresult));
  return text;
}

}  // namespace installer::platform
