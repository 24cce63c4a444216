// The installation journal: ".RUSIK/journal.log" in the game folder, an
// append-only list of entries, each on its own line with its CRC-32, so a
// last entry torn by a crash or a power loss reads as never written.
//
//   <kind> TAB <first> TAB <second> TAB <crc32, 8 lower-case hex digits> LF
//
// The checksum covers the text before its TAB. Paths are relative to the
// game folder, with "/" separators; no field holds a TAB, CR or LF.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace file_engine {

enum class EntryKind {
  begin,                 // an installation starts: version, gender
  folder,                // a folder about to be created in the game folder
  add,                   // a file about to be added; second: its SHA-256 when the package lists it
  replace,               // a game file about to be replaced, its original kept in backup/ (second: as add)
  replace_without_copy,  // a game file about to be replaced with no copy (second: as add)
  complete,              // the installation finished
  removing,              // a removal started
};

struct Entry {
  EntryKind kind = EntryKind::begin;
  std::string first;
  std::string second;
};

std::uint32_t crc32(std::string_view bytes);

// One entry's line, LF included.
std::string encode_entry(const Entry& entry);

// False when the text cannot be a field: it holds a TAB, CR or LF.
bool fits_in_entry(std::string_view field);

struct JournalText {
  std::vector<Entry> entries;
  std::size_t valid_bytes = 0;  // the length of the intact prefix
};

// The entries up to the first line that is torn, fails its checksum or
// names no known kind; everything from there on counts as never written.
JournalText decode_journal(std::string_view bytes);

// What a journal says about the folder. Empty when it holds no intact
// "begin" as its first entry: then nothing was changed.
struct Record {
  std::string version;
  std::string gender;
  bool complete = false;
  bool removing = false;
  std::vector<std::string> created_folders;
  std::vector<std::string> added;
  std::vector<std::string> replaced;
  std::vector<std::string> replaced_without_copy;
  // The SHA-256 of the installed files the package's list names, by path.
  std::map<std::string, std::string> digests;
};

std::optional<Record> read_record(const std::vector<Entry>& entries);

}  // namespace file_engine
