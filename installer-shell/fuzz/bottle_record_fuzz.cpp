// The bottle.yml reader over any bytes: it never throws or crashes, every
// program it keeps has a name and an absolute folder without a NUL, and the
// same bytes read again give the same record.
#include <cstdint>

#include "discovery/bottles_store.h"
#include "fuzz_check.h"
#include "text/path_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = installer::fuzz::bytes_of(data, size);
  const auto record = installer::parse_bottle_record(bytes);
  FUZZ_CHECK(installer::parse_bottle_record(bytes) == record);
  if (!record) return 0;
  FUZZ_CHECK(record->name.find('\0') == std::string::npos);
  for (const installer::BottleProgram& program : record->programs) {
    FUZZ_CHECK(!program.name.empty());
    FUZZ_CHECK(installer::native_path_rules().is_absolute(program.folder));
    FUZZ_CHECK(program.folder.find('\0') == std::string::npos);
  }
  return 0;
}
