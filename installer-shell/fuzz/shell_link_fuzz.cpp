// The shell link reader over any bytes: it never crashes, a target it gives
// is non-empty UTF-8 without a NUL, and the same bytes give the same target.
#include <cstdint>

#include "discovery/shell_link.h"
#include "fuzz_check.h"
#include "text/unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = installer::fuzz::bytes_of(data, size);
  const auto target = installer::shell_link_target(bytes);
  FUZZ_CHECK(installer::shell_link_target(bytes) == target);
  if (!target) return 0;
  FUZZ_CHECK(!target->empty() && target->find('\0') == std::string::npos && installer::is_valid_utf8(*target));
  return 0;
}
