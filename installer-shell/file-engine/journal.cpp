#include "journal.h"

#include <array>
#include <charconv>

namespace file_engine {
namespace {

constexpr std::array<std::string_view, 7> kKindNames{
    "begin", "folder", "add", "replace", "replace_without_copy", "complete", "removing",
};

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

std::string hex8(std::uint32_t value) {
  std::string text(8, '0');
  for (int i = 7; i >= 0; --i) {
    text[static_cast<std::size_t>(i)] = "0123456789abcdef"[value & 0xFU];
    value >>= 4U;
  }
  return text;
}

// One line without its LF: three fields and the checksum.
std::optional<Entry> decode_line(std::string_view line) {
  const std::size_t last_tab = line.rfind('\t');
  if (last_tab == std::string_view::npos || line.size() - last_tab - 1 != 8) return std::nullopt;
  const std::string_view body = line.substr(0, last_tab);
  std::uint32_t sum = 0;
  const std::string_view digits = line.substr(last_tab + 1);
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), sum, 16);
  if (error != std::errc() || end != digits.data() + digits.size() || hex8(sum) != digits) return std::nullopt;
  if (crc32(body) != sum) return std::nullopt;
  const std::size_t first_tab = body.find('\t');
  if (first_tab == std::string_view::npos) return std::nullopt;
  const std::size_t second_tab = body.find('\t', first_tab + 1);
  if (second_tab == std::string_view::npos || body.find('\t', second_tab + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  const auto kind = kind_named(body.substr(0, first_tab));
  if (!kind) return std::nullopt;
  return Entry{*kind, std::string(body.substr(first_tab + 1, second_tab - first_tab - 1)),
               std::string(body.substr(second_tab + 1))};
}

}  // namespace

std::uint32_t crc32(std::string_view bytes) {
  static const auto table = crc_table();
  std::uint32_t value = 0xFFFFFFFFU;
  for (const char byte : bytes) value = table[(value ^ static_cast<unsigned char>(byte)) & 0xFFU] ^ (value >> 8U);
  return value ^ 0xFFFFFFFFU;
}

bool fits_in_entry(std::string_view field) { return field.find_first_of("\t\r\n") == std::string_view::npos; }

std::string encode_entry(const Entry& entry) {
  std::string body(kKindNames[static_cast<std::size_t>(entry.kind)]);
  body += '\t';
  body += entry.first;
  body += '\t';
  body += entry.second;
  return body + '\t' + hex8(crc32(body)) + '\n';
}

JournalText decode_journal(std::string_view bytes) {
  JournalText journal;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) break;
    const auto entry = decode_line(bytes.substr(start, end - start));
    if (!entry) break;
    journal.entries.push_back(*entry);
    start = end + 1;
    journal.valid_bytes = start;
  }
  return journal;
}

std::optional<Record> read_record(const std::vector<Entry>& entries) {
  if (entries.empty() || entries.front().kind != EntryKind::begin) return std::nullopt;
  Record record{entries.front().first, entries.front().second, false, false, {}, {}, {}, {}, {}};
  for (std::size_t i = 1; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    const bool file = entry.kind == EntryKind::add || entry.kind == EntryKind::replace ||
                      entry.kind == EntryKind::replace_without_copy;
    if (file && !entry.second.empty()) record.digests[entry.first] = entry.second;
    switch (entry.kind) {
      case EntryKind::begin:
        break;
      case EntryKind::folder:
        record.created_folders.push_back(entry.first);
        break;
      case EntryKind::add:
        record.added.push_back(entry.first);
        break;
      case EntryKind::replace:
        record.replaced.push_back(entry.first);
        break;
      case EntryKind::replace_without_copy:
        record.replaced_without_copy.push_back(entry.first);
        break;
      case EntryKind::complete:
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
