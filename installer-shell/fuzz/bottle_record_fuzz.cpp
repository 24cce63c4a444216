// The bottle.yml reader over any bytes: it never throws or crashes, every
// program it keeps has a name and an absolute folder (Linux, or Windows with
// a drive) without a NUL, and the same bytes read again give the same
// record; data.yml's and placeholder.yml's readers keep only absolute paths.
#include <cstdint>

#include "discovery/bottles_store.h"
#include "fuzz_check.h"
#include "text/path_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = installer::fuzz::bytes_of(data, size);
  for (const auto& path : {installer::parse_bottles_data_path(bytes), installer::parse_bottle_placeholder(bytes)}) {
    if (path) FUZZ_CHECK(installer::native_path_rules().is_absolute(*path) && path->find('\0') == std::string::npos);
  }
  const auto record = installer::parse_bottle_record(bytes);
  FUZZ_CHECK(installer::parse_bottle_record(bytes) == record);
  if (!record) return 0;
  FUZZ_CHECK(record->name.find('\0') == std::string::npos);
  for (const installer::BottleProgram& program : record->programs) {
    FUZZ_CHECK(!program.name.empty());
    const std::string& folder = program.folder;
    const bool windows = folder.size() >= 3 && folder[1] == ':' && (folder[2] == '\\' || folder[2] == '/');
    FUZZ_CHECK(installer::native_path_rules().is_absolute(folder) || windows);
    FUZZ_CHECK(program.folder.find('\0') == std::string::npos);
  }
  return 0;
}
