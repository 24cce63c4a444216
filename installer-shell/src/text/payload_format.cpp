/*
 * Writes and reads the records that describe files packed behind a program: a fixed-size trailer,
 * and a JSON index with its length in front. encode_trailer and decode_trailer mirror each other
 * field by field, as do encode_index and decode_index, so a change to one side needs the same
 * change in the other. The functions work on bytes handed to them and do no input or output;
 * decoding problems come back as ready sentences. Numbers go through put_le and get_le, whose
 * nullopt past the end of the data keeps the header walks of program_image_end and signature_start
 * within bounds.
 */
#include "text/payload_format.h"

#include <algorithm>
#include <set>

#include "text/ascii.h"
#include "text/json.h"

namespace installer::payload {
namespace {

// The low byte goes first: 0x0102 in 4 bytes is 02 01 00 00. Bits above the given width are
// dropped, and the width may be at most 8, as a wider shift is undefined.
void put_le(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFU));
}

// `bytes` little-endian bytes at `at`; nullopt past the end of `data`.
std::optional<std::uint64_t> get_le(std::string_view data, std::uint64_t at, int bytes) {
  // The position is compared first so that the subtraction cannot wrap around.
  if (at > data.size() || data.size() - at < static_cast<std::uint64_t>(bytes)) return std::nullopt;
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) {
    value =
        (value << 8U) | static_cast<unsigned char>(data[static_cast<std::size_t>(at) + static_cast<std::size_t>(i)]);
  }
  return value;
}

std::string sentence(std::string_view prefix, std::string_view name, std::string_view suffix) {
  return entry_sentence(prefix, name, suffix);
}

// Windows' device names, which name no file in any folder: CON, PRN, AUX,
// NUL, COM1-9, LPT1-9, with any extension.
bool is_device_name(std::string_view element) {
  // The stem ends at the first dot, so "nul.tar.gz" is still a device; "com0" and "com10" are not.
  const std::string stem = fold_ascii(element.substr(0, element.find('.')));
  if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") return true;
  return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace

std::string entry_sentence(std::string_view prefix, std::string_view name, std::string_view suffix) {
  std::string text(prefix);
  // Control characters in a name would break up the message. The cast matters where char is
  // signed: bytes of UTF-8 letters would be negative there and all turn into "?".
  for (char c : name) text.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c);
  text += suffix;
  return text;
}

std::string digest_hex(const Digest& digest) {
  static constexpr std::string_view kDigits = "0123456789abcdef";
  std::string text;
  for (std::uint8_t byte : digest) {
    text.push_back(kDigits[byte >> 4U]);
    text.push_back(kDigits[byte & 0xFU]);
  }
  return text;
}

// The fields lie at fixed offsets that decode_trailer reads back: version at 8, four zero bytes at
// 12, payload offset at 16, payload size at 24, digest from 32.
std::string encode_trailer(const Trailer& trailer) {
  std::string out(kTrailerMagic);
  put_le(out, trailer.version, 4);
  put_le(out, 0, 4);
  put_le(out, trailer.payload_offset, 8);
  put_le(out, trailer.payload_size, 8);
  for (std::uint8_t byte : trailer.sha256) out.push_back(static_cast<char>(byte));
  return out;
}

// There are three outcomes: a trailer, nullopt for a program that carries none, and an error text.
// The position `end` is the file offset just after last_bytes, and the payload offset counts from
// the start of the file.
std::expected<std::optional<Trailer>, std::string> decode_trailer(std::string_view last_bytes, std::uint64_t end,
                                                                  std::optional<std::uint64_t> image_end) {
  // With an unknown image end there is no overlay to speak of, and a missing trailer then reads as
  // a plain program.
  const bool has_overlay = image_end && end > *image_end;
  if (last_bytes.size() != kTrailerSize || !last_bytes.starts_with(kTrailerMagic) || end < kTrailerSize) {
    // Bytes after the program's image that end in no trailer: the end of
    // a packed program is missing.
    if (has_overlay) return std::unexpected(std::string(kCutShort));
    return std::nullopt;
  }
  Trailer trailer;
  trailer.version = static_cast<std::uint32_t>(get_le(last_bytes, 8, 4).value_or(0));
  // This comes before the other checks, so that a newer format with other rules is reported as
  // newer and not as altered.
  if (trailer.version > kFormatVersion) return std::unexpected(std::string(kNewerFormat));
  const std::uint64_t reserved = get_le(last_bytes, 12, 4).value_or(0);
  trailer.payload_offset = get_le(last_bytes, 16, 8).value_or(0);
  trailer.payload_size = get_le(last_bytes, 24, 8).value_or(0);
  for (std::size_t i = 0; i < trailer.sha256.size(); ++i) {
    trailer.sha256[i] = static_cast<std::uint8_t>(last_bytes[32 + i]);
  }
  const std::uint64_t trailer_start = end - kTrailerSize;
  // Each comparison guards the subtraction after it against wrapping. Up to 7 bytes may lie
  // between payload and trailer: with the trailer at 1000 and the payload at 800, a size of 195
  // leaves 5 and passes, while 190 leaves 10 and fails. A payload needs at least the 4 bytes of an
  // index length.
  const bool fits = trailer.payload_offset >= image_end.value_or(0) && trailer.payload_offset <= trailer_start &&
                    trailer.payload_size <= trailer_start - trailer.payload_offset &&
                    trailer_start - trailer.payload_offset - trailer.payload_size < 8 && trailer.payload_size >= 4;
  if (trailer.version == 0 || reserved != 0 || !fits) return std::unexpected(std::string(kAltered));
  return trailer;
}

// Title and loader are left out when unset, since decode_index refuses a null in their place. The
// strict handler makes dump throw on invalid UTF-8; replacing the bytes would silently store
// another name.
std::string encode_index(const Index& index) {
  Json entries = Json::array();
  for (const Entry& entry : index.entries) {
    entries.push_back({{"name", entry.name}, {"size", entry.size}, {"type", "file"}, {"executable", entry.executable}});
  }
  Json value = {{"mode", index.mode}};
  if (index.title) value["title"] = *index.title;
  value["engine"] = index.engine;
  if (index.loader) value["loader"] = *index.loader;
  value["entries"] = std::move(entries);
  return value.dump(-1, ' ', false, Json::error_handler_t::strict);
}

// The length counts the JSON bytes without its own four: "{}" becomes 02 00 00 00 followed by the
// two characters.
std::string encode_index_block(const Index& index) {
  const std::string json = encode_index(index);
  std::string out;
  put_le(out, json.size(), 4);
  return out + json;
}

// Fewer than four bytes give 0, and decode_index then refuses the empty text as no JSON document.
std::uint32_t decode_index_length(std::string_view four_bytes) {
  return static_cast<std::uint32_t>(get_le(four_bytes, 0, 4).value_or(0));
}

// Returns the finished error sentence, or nullopt for a name that may be used. The slash is the
// one separator allowed; backslash and colon are refused because Windows would read them as a
// separator, a drive or a stream.
std::optional<std::string> entry_name_problem(std::string_view name) {
  const auto escapes = [name] { return sentence(kEscapesPrefix, name, kEscapesSuffix); };
  if (name.empty() || name.starts_with('/')) return escapes();
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '\\' || c == ':' || c == '*' || c == '?' ||
        c == '"' || c == '<' || c == '>' || c == '|') {
      return escapes();
    }
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = name.find('/', start);
    // The empty element catches "a//b" and a trailing slash as in "a/". Endings in a dot or space
    // are refused because Win32 strips them: "a." and "a" would become one file, though take_name
    // sees two names.
    const std::string_view element = name.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (element.empty() || element == "." || element == ".." || element.ends_with('.') || element.ends_with(' ') ||
        is_device_name(element)) {
      return escapes();
    }
    if (slash == std::string_view::npos) return std::nullopt;
    start = slash + 1;
  }
}

namespace {

std::unexpected<std::string> damaged_index() { return std::unexpected(std::string(kIndexDamaged)); }

// One entry of the index as it stands: a file with a sound name, its size
// and whether it runs.
std::expected<Entry, std::string> decode_entry(const Json& item) {
  if (!item.is_object()) return damaged_index();
  const auto name = item.find("name");
  const auto size = item.find("size");
  const auto type = item.find("type");
  const auto executable = item.find("executable");
  if (name == item.end() || !name->is_string() || type == item.end() || !type->is_string()) return damaged_index();
  Entry entry;
  entry.name = name->get<std::string>();
  // The type is judged before the name is checked, so a link is reported as a link whatever its
  // name.
  if (type->get<std::string>() != "file") {
    if (type->get<std::string>() == "link") return std::unexpected(sentence(kLinkPrefix, entry.name, kLinkSuffix));
    return damaged_index();
  }
  if (auto problem = entry_name_problem(entry.name)) return std::unexpected(std::move(*problem));
  // The parser stores a whole number without a sign as unsigned, so -1 and 5.0 are both refused
  // here.
  if (size == item.end() || !size->is_number_unsigned()) return damaged_index();
  entry.size = size->get<std::uint64_t>();
  if (executable != item.end()) {
    if (!executable->is_boolean()) return damaged_index();
    entry.executable = executable->get<bool>();
  }
  return entry;
}

// Names compared as Windows compares them; a file's folders are names
// too, so "a" and "a/b" cannot both be. False when `name` is taken.
bool take_name(const std::string& name, std::set<std::string>& files, std::set<std::string>& folders) {
  // Both orders of a clash are caught: "a/b" after "a" finds its folder among the files, and "a"
  // after "a/b" finds itself among the folders. A refused name may leave some of its folders in
  // the set, so the caller has to give up at the first false.
  const std::string folded = fold_ascii(name);
  if (files.contains(folded) || folders.contains(folded)) return false;
  for (std::size_t slash = folded.find('/'); slash != std::string::npos; slash = folded.find('/', slash + 1)) {
    const std::string folder = folded.substr(0, slash);
    if (files.contains(folder)) return false;
    folders.insert(folder);
  }
  files.insert(folded);
  return true;
}

// A member that must be text when it is there: nullopt when absent,
// false when it is not text.
std::expected<std::optional<std::string>, bool> optional_text(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end()) return std::optional<std::string>{};
  if (!found->is_string()) return std::unexpected(false);
  return std::optional<std::string>{found->get<std::string>()};
}

}  // namespace

// The sizes of the entries must add up to data_size exactly. Checks run entry by entry in index
// order, so the first bad entry decides the message.
std::expected<Index, std::string> decode_index(std::string_view json, std::uint64_t data_size) {
  auto parsed = parse_json(json);
  if (!parsed || !parsed->is_object()) return damaged_index();
  const Json& value = *parsed;
  const auto mode = value.find("mode");
  const auto engine = value.find("engine");
  const auto entries = value.find("entries");
  if (mode == value.end() || !mode->is_string() || engine == value.end() || !engine->is_string() ||
      entries == value.end() || !entries->is_array()) {
    return damaged_index();
  }
  auto title = optional_text(value, "title");
  auto loader = optional_text(value, "loader");
  if (!title || !loader) return damaged_index();
  Index index;
  index.mode = mode->get<std::string>();
  index.engine = engine->get<std::string>();
  index.title = std::move(*title);
  index.loader = std::move(*loader);

  std::set<std::string> files;
  std::set<std::string> folders;
  std::uint64_t total = 0;
  for (const Json& item : *entries) {
    auto entry = decode_entry(item);
    if (!entry) return std::unexpected(std::move(entry.error()));
    // The total stays at or below data_size, so neither the subtraction nor the sum can wrap. With
    // 100 bytes of data and 70 used, an entry of 40 exceeds the 30 left.
    if (entry->size > data_size - total) {
      return std::unexpected(sentence(kTooLargePrefix, entry->name, kTooLargeSuffix));
    }
    total += entry->size;
    if (!take_name(entry->name, files, folders))
      return std::unexpected(sentence(kTwicePrefix, entry->name, kTwiceSuffix));
    index.entries.push_back(std::move(*entry));
  }
  if (total != data_size) return damaged_index();
  // The engine under engine/, the loader at the top, both among the files.
  const auto listed = [&files](const std::string& name) { return files.contains(fold_ascii(name)); };
  // The slash keeps out a folder whose name merely begins the same way.
  const std::string engine_prefix = std::string(kEngineFolder) + "/";
  if (!index.engine.starts_with(engine_prefix) || !listed(index.engine)) return damaged_index();
  if (index.loader && (index.loader->find('/') != std::string::npos || !listed(*index.loader))) return damaged_index();
  return index;
}

// Takes the first bytes of a program and returns the file offset where its image ends, the largest
// end among headers, sections or segments. It gives nullopt when the format is not known or `head`
// stops short of a table it needs.
std::optional<std::uint64_t> program_image_end(std::string_view head) {
  if (head.starts_with("MZ")) {
    const auto pe = get_le(head, 0x3C, 4);
    // The offset is checked first because substr throws past the end. The literal needs its
    // explicit length, as it holds NUL bytes.
    if (!pe || *pe > head.size() ||
        head.substr(static_cast<std::size_t>(*pe)).substr(0, 4) != std::string_view("PE\0\0", 4)) {
      return std::nullopt;
    }
    const std::uint64_t coff = *pe + 4;
    const auto sections = get_le(head, coff + 2, 2);
    const auto symbols = get_le(head, coff + 8, 4);
    const auto optional_size = get_le(head, coff + 16, 2);
    if (!sections || !symbols || !optional_size) return std::nullopt;
    // A COFF symbol table (an unstripped program) lies after the sections
    // with a length this head does not hold: no end is known then.
    if (*symbols != 0) return std::nullopt;
    const std::uint64_t optional_header = coff + 20;
    const auto headers_size = get_le(head, optional_header + 60, 4);
    if (!headers_size) return std::nullopt;
    std::uint64_t end = *headers_size;
    const std::uint64_t table = optional_header + *optional_size;
    for (std::uint64_t i = 0; i < *sections; ++i) {
      const auto raw_size = get_le(head, table + 40 * i + 16, 4);
      const auto raw_offset = get_le(head, table + 40 * i + 20, 4);
      if (!raw_size || !raw_offset) return std::nullopt;
      // A section without file data is skipped, since its offset says nothing. Headers of 0x400
      // and a section of 0x200 at 0x400 give 0x600.
      if (*raw_size != 0) end = std::max(end, *raw_offset + *raw_size);
    }
    return end;
  }
  if (head.starts_with("\x7F"
                       "ELF")) {
    // 64-bit little-endian programs only, as built here.
    if (head.size() < 64 || head[4] != 2 || head[5] != 1) return std::nullopt;
    // These reads need no check: the last ends at byte 62, and 64 are present.
    const std::uint64_t program_headers = *get_le(head, 0x20, 8);
    const std::uint64_t section_headers = *get_le(head, 0x28, 8);
    const std::uint64_t program_entry = *get_le(head, 0x36, 2);
    const std::uint64_t program_count = *get_le(head, 0x38, 2);
    const std::uint64_t section_entry = *get_le(head, 0x3A, 2);
    const std::uint64_t section_count = *get_le(head, 0x3C, 2);
    // The cap keeps the sums below from wrapping, as the products of two 16-bit fields stay under
    // 2^32.
    if (section_headers > (1ULL << 48U) || program_headers > (1ULL << 48U)) return std::nullopt;
    // The linker writes the section header table last.
    std::uint64_t end = section_headers + section_entry * section_count;
    // Segments count too, so a program without a section table still gets an end.
    for (std::uint64_t i = 0; i < program_count; ++i) {
      const auto offset = get_le(head, program_headers + program_entry * i + 8, 8);
      const auto file_size = get_le(head, program_headers + program_entry * i + 32, 8);
      if (!offset || !file_size || *offset > (1ULL << 48U) || *file_size > (1ULL << 48U)) return std::nullopt;
      end = std::max(end, *offset + *file_size);
    }
    return end;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> signature_start(std::string_view head, std::uint64_t file_size) {
  if (!head.starts_with("MZ")) return std::nullopt;
  const auto pe = get_le(head, 0x3C, 4);
  if (!pe) return std::nullopt;
  // The PE signature takes 4 bytes and the COFF header 20.
  const std::uint64_t optional_header = *pe + 24;
  const auto magic = get_le(head, optional_header, 2);
  if (!magic || (*magic != 0x10B && *magic != 0x20B)) return std::nullopt;
  // The data directories: the fifth is the certificate table, whose
  // "address" is a file offset.
  const std::uint64_t directories = optional_header + (*magic == 0x20B ? 112 : 96);
  // The count of directories stands right before the first one; below 5 there is no certificate
  // entry to read.
  const auto count = get_le(head, directories - 4, 4);
  if (!count || *count < 5) return std::nullopt;
  // Each directory is 8 bytes: an address and a size.
  constexpr std::uint64_t kCertificateTable = 4 * std::uint64_t{8};
  const auto offset = get_le(head, directories + kCertificateTable, 4);
  const auto size = get_le(head, directories + kCertificateTable + 4, 4);
  // The table must run exactly to the end of the file: at 9000 with 1000 bytes it is accepted in a
  // file of 10000, and in a longer one it is not.
  if (!offset || !size || *offset == 0 || *size == 0 || *offset + *size != file_size) return std::nullopt;
  return *offset;
}

}  // namespace installer::payload
