/*
 * Encodes journal entries as checksummed lines and reads them back in two stages. decode_journal
 * turns bytes into entries, telling a torn tail, which is dropped, from damage or a newer format,
 * which are faults; read_record then folds the entries into the state of the installation. It
 * touches no files: the caller supplies the bytes, and valid_bytes tells it where the sound part
 * ends.
 */
#include "journal.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace file_engine {
namespace {

// Indexed by the value of EntryKind in both directions, so the order here must match the enum's.
// Changing a name makes journals already on players' disks unreadable.
constexpr std::array<std::string_view, 7> kKindNames{
    "begin", "folder", "add", "replace", "replace_without_copy", "complete", "removing",
};
constexpr std::string_view kHeaderKind = "lumetra-journal";

// Builds the table for the reflected CRC-32 that crc32 uses: each slot holds the remainder of one
// byte value, worked out bit by bit from the lowest.
std::array<std::uint32_t, 256> crc_table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < table.size(); ++i) {
    std::uint32_t value = i;
    for (int bit = 0; bit < 8; ++bit) value = (value & 1U) != 0 ? 0xEDB88320U ^ (value >> 1U) : value >> 1U;
    table[i] = value;
  }
  return table;
}

std::optional<EntryKind> kind_named(std::string_view name) {
  for (std::size_t i = 0; i < kKindNames.size(); ++i) {
    if (kKindNames[i] == name) return static_cast<EntryKind>(i);
  }
  return std::nullopt;
}

// Fills from the last digit back, so the text keeps its leading zeros: 0x1F gives "0000001f".
std::string hex8(std::uint32_t value) {
  std::string text(8, '0');
  for (int i = 7; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = "0123456789abcdef"[value & 0xFU];
    value >>= 4U;
  }
  return text;
}

std::string with_checksum(const std::string& body) { return body + '\t' + hex8(crc32(body)) + '\n'; }

// The fields of a line without its line end, when its checksum holds.
std::optional<std::vector<std::string_view>> checked_fields(std::string_view line) {
  // The checksum follows the last TAB, and the body before it may end in a TAB of its own when the
  // final field is empty.
  const std::size_t last_tab = line.rfind('\t');
  if (last_tab == std::string_view::npos || line.size() - last_tab - 1 != 8) return std::nullopt;
  const std::string_view body = line.substr(0, last_tab);
  std::uint32_t sum = 0;
  const std::string_view digits = line.substr(last_tab + 1);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), sum, 16);
  // from_chars also takes upper-case digits; comparing with hex8 admits only the exact spelling
  // this engine writes, so "0000001F" fails.
  if (error != std::errc() || end != digits.data() + digits.size() || hex8(sum) != digits) return std::nullopt;
  if (crc32(body) != sum) return std::nullopt;
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = body.find('\t', start);
    // Empty fields are kept, so "complete" with two TABs after it gives three fields. The pieces
    // are views into the caller's bytes and must not outlive them.
    fields.push_back(body.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return fields;
}

std::optional<std::uint64_t> decimal(std::string_view text) {
  std::uint64_t value = 0;
  // The largest 64-bit value has 20 digits; a 20-digit number above it is caught by from_chars as
  // out of range.
  if (text.empty() || text.size() > 20) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A line whose checksum holds: an entry, or what a journal of `version`
// cannot hold (a kind unknown here, fields missing).
enum class Reading { entry, unknown, bad };

Reading decode_entry(const std::vector<std::string_view>& fields, int version, Entry& entry) {
  const auto kind = kind_named(fields.front());
  // A header past the first line is damage, while a kind not in the table is taken as a newer
  // engine's.
  if (!kind) return fields.front() == kHeaderKind ? Reading::bad : Reading::unknown;
  const bool sized = version >= 2 && is_file_entry(*kind);
  if (fields.size() != (sized ? 4U : 3U)) return Reading::bad;
  entry = Entry{*kind, std::string(fields[1]), std::string(fields[2]), std::nullopt};
  if (sized) {
    entry.size = decimal(fields[3]);
    if (!entry.size) return Reading::bad;
  }
  return Reading::entry;
}

// `list` once per path, in the order first written.
void add_once(std::vector<std::string>& list, const std::string& path) {
  // Each list is checked on its own, so one path can stand in both `added` and `replaced`.
  if (std::find(list.begin(), list.end(), path) == list.end()) list.push_back(path);
}

}  // namespace

bool is_file_entry(EntryKind kind) {
  return kind == EntryKind::add || kind == EntryKind::replace || kind == EntryKind::replace_without_copy;
}

// The cast to unsigned char keeps bytes of 0x80 and above, as in Cyrillic paths, from being
// sign-extended.
std::uint32_t crc32(std::string_view bytes) {
  static const auto table = crc_table();
  std::uint32_t value = 0xFFFFFFFFU;
  for (const char byte : bytes) value = table[(value ^ static_cast<unsigned char>(byte)) & 0xFFU] ^ (value >> 8U);
  return value ^ 0xFFFFFFFFU;
}

bool fits_in_entry(std::string_view field) { return field.find_first_of("\t\r\n") == std::string_view::npos; }

std::string journal_header() {
  return with_checksum(std::string(kHeaderKind) + '\t' + std::to_string(kJournalVersion) + '\t');
}

// The fields are not checked here: a TAB or line end in one would break the line apart, so callers
// test them with fits_in_entry first. File entries get a size whatever version was read, and
// decode_entry accepts that only under a version 2 header.
std::string encode_entry(const Entry& entry) {
  std::string body(kKindNames[static_cast<std::size_t>(entry.kind)]);
  body += '\t';
  body += entry.first;
  body += '\t';
  body += entry.second;
  if (is_file_entry(entry.kind)) {
    body += '\t';
    body += std::to_string(entry.size.value_or(0));
  }
  return with_checksum(body);
}

std::expected<JournalText, JournalFault> decode_journal(std::string_view bytes) {
  JournalText journal;
  std::size_t start = 0;
  bool first = true;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find('\n', start);
    // A line without its LF is the torn end of the last write.
    if (end == std::string_view::npos) break;
    std::string_view line = bytes.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // A failed checksum is forgiven only on the line whose LF is the final byte. With any bytes
    // after it, even a torn piece, the same line counts as damage unless it holds a NUL.
    const bool last = end + 1 == bytes.size();
    const auto fields = checked_fields(line);
    if (!fields) {
      // Blocks of an unflushed append read as NUL bytes, and whatever
      // follows them belongs to the same append: none of it counts.
      if (last || line.find('\0') != std::string_view::npos) break;
      return std::unexpected(JournalFault::damaged);
    }
    // Without a header the version stays 1, and this first line is decoded as an ordinary entry
    // with three fields.
    if (first && fields->front() == kHeaderKind) {
      const auto version = fields->size() == 3 ? decimal((*fields)[1]) : std::nullopt;
      if (!version || *version < 2) return std::unexpected(JournalFault::damaged);
      // Compared at full width before the cast to int below, so a huge number cannot wrap into a
      // version that looks known.
      if (*version > static_cast<std::uint64_t>(kJournalVersion)) return std::unexpected(JournalFault::newer);
      journal.version = static_cast<int>(*version);
    } else {
      Entry entry;
      switch (decode_entry(*fields, journal.version, entry)) {
        case Reading::entry:
          journal.entries.push_back(std::move(entry));
          break;
        case Reading::unknown:
          return std::unexpected(JournalFault::newer);
        case Reading::bad:
          return std::unexpected(JournalFault::damaged);
      }
    }
    first = false;
    start = end + 1;
    // Moves only once a line is accepted. If a good 60-byte line is followed by a torn one, it
    // stays at 60, and appending from there overwrites the torn text.
    journal.valid_bytes = start;
  }
  return journal;
}

std::optional<Record> read_record(const std::vector<Entry>& entries) {
  if (entries.empty() || entries.front().kind != EntryKind::begin) return std::nullopt;
  Record record{entries.front().first, entries.front().second, false, false, {}, {}, {}, {}, {}};
  for (std::size_t i = 1; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    // Version 1 may leave the hash empty; such an entry still joins its list below, but leaves
    // what `placed` already holds for the path.
    if (is_file_entry(entry.kind) && !entry.second.empty()) {
      record.placed[entry.first] = Placed{entry.second, entry.size};
    }
    switch (entry.kind) {
      // A later "begin" changes nothing: version and gender stay those of the first entry, and the
      // lists go on growing.
      case EntryKind::begin:
        break;
      case EntryKind::folder:
        add_once(record.created_folders, entry.first);
        break;
      case EntryKind::add:
        add_once(record.added, entry.first);
        break;
      case EntryKind::replace:
        add_once(record.replaced, entry.first);
        break;
      case EntryKind::replace_without_copy:
        add_once(record.replaced_without_copy, entry.first);
        break;
      case EntryKind::complete:
        // Both flags are only ever set, so a record can be complete and removing at once: a
        // removal that started after the installation finished.
        record.complete = true;
        break;
      case EntryKind::removing:
        record.removing = true;
        break;
    }
  }
  return record;
}

}  // namespace file_engine
