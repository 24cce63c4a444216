// The packed program's payload reader over a whole file's bytes: where the
// program's image ends, a signature, the trailer and the index. Every
// outcome is a trailer that fits the file, nothing, or one of the
// player's sentences; an index read is one whose every name unpacks inside
// the folder, never twice, and whose sizes add up to the data.
#include <cstdint>
#include <set>
#include <string>

#include "fuzz_check.h"
#include "text/ascii.h"
#include "text/payload_format.h"

namespace {

using namespace installer::payload;

bool is_sentence(const std::string& text) {
  return text == kCutShort || text == kAltered || text == kNewerFormat || text == kIndexDamaged ||
         text.starts_with(kEscapesPrefix) || text.starts_with(kLinkPrefix) || text.starts_with(kTwicePrefix);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = installer::fuzz::bytes_of(data, size);
  const std::string_view head = bytes.substr(0, kProgramHeadSize);
  const std::uint64_t end = signature_start(head, size).value_or(size);
  FUZZ_CHECK(end <= size);
  std::optional<std::uint64_t> image_end = program_image_end(head);
  if (image_end) image_end = std::min(*image_end, end);
  const std::string_view last = end >= kTrailerSize ? bytes.substr(end - kTrailerSize, kTrailerSize) : "";
  const auto trailer = decode_trailer(last, end, image_end);
  if (!trailer) {
    FUZZ_CHECK(is_sentence(trailer.error()));
    return 0;
  }
  if (!*trailer) return 0;
  const Trailer& found = **trailer;
  FUZZ_CHECK(found.payload_offset >= image_end.value_or(0) && found.payload_size >= 4);
  FUZZ_CHECK(found.payload_offset + found.payload_size + kTrailerSize <= end);
  const std::string_view payload = bytes.substr(found.payload_offset, found.payload_size);
  const std::uint32_t length = decode_index_length(payload);
  if (length > payload.size() - 4) return 0;
  const auto index = decode_index(payload.substr(4, length), payload.size() - 4 - length);
  if (!index) {
    FUZZ_CHECK(is_sentence(index.error()));
    return 0;
  }
  std::uint64_t total = 0;
  std::set<std::string> names;
  for (const Entry& entry : index->entries) {
    FUZZ_CHECK(!entry_name_problem(entry.name));
    FUZZ_CHECK(!entry.name.starts_with('/') && entry.name.find("../") == std::string::npos &&
               entry.name.find(':') == std::string::npos && entry.name.find('\\') == std::string::npos);
    FUZZ_CHECK(names.insert(installer::fold_ascii(entry.name)).second);
    total += entry.size;
  }
  FUZZ_CHECK(total == payload.size() - 4 - length);
  FUZZ_CHECK(names.contains(installer::fold_ascii(index->engine)));
  return 0;
}
