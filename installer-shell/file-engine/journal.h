// The installation journal: ".RUSIK/journal.log" in the game folder, an
// append-only list of entries, each on its own line with its CRC-32, so a
// last entry torn by a crash or a power loss reads as never written.
//
//   lumetra-journal TAB 2 TAB TAB <crc32> LF                    (the header)
//   <kind> TAB <first> TAB <second> TAB <crc32> LF              (begin, folder, complete, removing)
//   <kind> TAB <path> TAB <sha256> TAB <size> TAB <crc32> LF    (add, replace, replace_without_copy)
//
// The checksum (8 lower-case hex digits) covers the text before its TAB.
// Paths are relative to the game folder, with "/" separators; no field
// holds a TAB, CR or LF. A file entry names the SHA-256 and the size of
// the file the installation puts in place, so a file a game update has
// changed since is told from the translation's.
//
// Journals written before the header existed (version 1) have no header
// and three fields in every entry; a file entry's second field is the
// SHA-256 the package's list gave, or empty. They are read as before.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace file_engine {

// The version this engine writes, and the newest it reads.
constexpr int kJournalVersion = 2;

enum class EntryKind {
  begin,                 // an installation starts: version, gender
  folder,                // a folder about to be created in the game folder
  add,                   // a file about to be added
  replace,               // a game file about to be replaced, its original kept in backup/
  replace_without_copy,  // a game file about to be replaced with no copy
  complete,              // the installation finished
  removing,              // a removal started
};

bool is_file_entry(EntryKind kind);

struct Entry {
  EntryKind kind = EntryKind::begin;
  std::string first;
  std::string second;                 // for a file: the SHA-256 of what is put in place (hex)
  std::optional<std::uint64_t> size;  // for a file: its size; none in version 1
};

std::uint32_t crc32(std::string_view bytes);

// The header line every journal this engine writes begins with.
std::string journal_header();

// One entry's line, LF included.
std::string encode_entry(const Entry& entry);

// False when the text cannot be a field: it holds a TAB, CR or LF.
bool fits_in_entry(std::string_view field);

// Why a journal cannot be read. Either way nothing in ".RUSIK" may go:
// its backups are the only copy of the game's originals.
enum class JournalFault {
  damaged,  // a line that is neither an entry nor a torn last write
  newer,    // written by a newer engine: a version or an entry kind unknown here
};

struct JournalText {
  int version = 1;
  std::vector<Entry> entries;
  std::size_t valid_bytes = 0;  // the length of the entries read; more are appended there
};

// The entries of a journal, with LF or CR LF line ends. A last line that
// is torn or fails its checksum counts as never written, and so does
// everything from a line holding a NUL byte (blocks of an append that never
// reached the disk; nothing after them was flushed either). A damaged line
// with intact lines after it, or an unknown version or kind, is a fault.
std::expected<JournalText, JournalFault> decode_journal(std::string_view bytes);

// What the installation put in place of a file.
struct Placed {
  std::string sha256;
  std::optional<std::uint64_t> size;
};

// What a journal says about the folder.
struct Record {
  std::string version;
  std::string gender;
  bool complete = false;
  bool removing = false;
  std::vector<std::string> created_folders;
  std::vector<std::string> added;
  std::vector<std::string> replaced;
  std::vector<std::string> replaced_without_copy;
  // What was put in place, by path, for the files whose entry says (the
  // last entry of a path counts).
  std::map<std::string, Placed> placed;
};

// The record of a journal's entries; none when its first entry is not a
// "begin" (a journal is always started with one).
std::optional<Record> read_record(const std::vector<Entry>& entries);

}  // namespace file_engine
