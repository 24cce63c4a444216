// The packed installer's payload: a program (the shell) followed by the
// payload and a trailer, one file a player starts. Pure rules over bytes:
// the trailer, the index of entries, and which entry names may be
// unpacked. The file system side (reading the program, writing the
// folder) is the kernel's packed_program.
//
// Layout of a packed program, format version 1 (all numbers little-endian):
//
//   [shell program][payload][0 to 7 zero bytes][trailer, 64 bytes]
//   payload  = index length (u32) | index (UTF-8 JSON) | entry data, in index order
//   trailer  = "LMTPAYLD" | version (u32) | reserved (u32, 0) |
//              payload offset (u64) | payload size (u64) | SHA-256 of the payload (32 bytes)
//
// The index is one JSON object:
//   {"mode": "install", "title": "...", "engine": "engine/<name>",
//    "loader": "WebView2Loader.dll",
//    "entries": [{"name": "package/package.json", "size": 1234, "type": "file", "executable": false}, ...]}
// `title` and `loader` are optional; every entry is a regular file whose
// name is a relative path of plain elements joined by "/". Package files
// are under "package/", the engine under "engine/", the loader (Windows)
// at the top. A signature appended after packing (Authenticode's
// certificate table) may follow the trailer; the reader is told where the
// program's own bytes end.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace installer::payload {

inline constexpr std::uint32_t kFormatVersion = 1;
inline constexpr std::size_t kTrailerSize = 64;
inline constexpr std::string_view kTrailerMagic = "LMTPAYLD";
// Bigger indexes are refused before they are read: a real one lists a few
// thousand files.
inline constexpr std::uint32_t kMaxIndexSize = 16U << 20U;
inline constexpr std::string_view kPackageFolder = "package";
inline constexpr std::string_view kEngineFolder = "engine";

using Digest = std::array<std::uint8_t, 32>;

// The problems a payload can have, one sentence each, as the player reads
// them.
inline constexpr std::string_view kCutShort = "Файл установщика скачан не полностью: скачайте его еще раз";
inline constexpr std::string_view kAltered =
    "Файл установщика поврежден или изменен после сборки: скачайте его еще раз";
inline constexpr std::string_view kNewerFormat =
    "Установщик собран более новой версией упаковщика, и эта программа не может его прочитать";
inline constexpr std::string_view kIndexDamaged = "Оглавление файлов установщика повреждено";
// These name the entry: "{prefix}{name}{suffix}".
inline constexpr std::string_view kEscapesPrefix = "Файл установщика «";
inline constexpr std::string_view kEscapesSuffix = "» ведет за пределы папки распаковки";
inline constexpr std::string_view kLinkPrefix = "В установщике есть ссылка «";
inline constexpr std::string_view kLinkSuffix = "», а ссылки не распаковываются";
inline constexpr std::string_view kTwicePrefix = "Файл «";
inline constexpr std::string_view kTwiceSuffix = "» записан в установщике дважды";
inline constexpr std::string_view kTooLargePrefix = "Файл «";
inline constexpr std::string_view kTooLargeSuffix = "» больше, чем данные установщика";

struct Trailer {
  std::uint32_t version = kFormatVersion;
  std::uint64_t payload_offset = 0;
  std::uint64_t payload_size = 0;
  Digest sha256{};
  friend bool operator==(const Trailer&, const Trailer&) = default;
};

// The 64 bytes of a trailer.
std::string encode_trailer(const Trailer& trailer);

// The trailer in the last kTrailerSize bytes of a program whose own bytes
// end at `end` and whose image ends at `image_end` (nullopt when its
// headers do not tell): nullopt when those bytes are no trailer and
// nothing follows the image (a program that carries no payload);
// kCutShort when something follows the image but no trailer ends it;
// kNewerFormat for a later version; kAltered when the payload it names
// does not lie between the image and the trailer.
std::expected<std::optional<Trailer>, std::string> decode_trailer(std::string_view last_bytes, std::uint64_t end,
                                                                  std::optional<std::uint64_t> image_end);

struct Entry {
  std::string name;  // relative, "/"-separated, checked by entry_name_problem
  std::uint64_t size = 0;
  bool executable = false;
};

struct Index {
  std::string mode = "install";
  std::optional<std::string> title;
  std::string engine;                 // the name of one entry under "engine/"
  std::optional<std::string> loader;  // the name of one top-level entry
  std::vector<Entry> entries;
};

// The index's JSON text.
std::string encode_index(const Index& index);

// The payload's first bytes: the index's length, then the index.
std::string encode_index_block(const Index& index);

// The index's length from the payload's first four bytes.
std::uint32_t decode_index_length(std::string_view four_bytes);

// Reads the index and checks it against the payload: every name unpacks
// inside the folder, no name is given twice (nor as a file and a folder;
// letter case aside, as Windows compares names), only regular files, the
// engine and the loader are entries, and the entries' sizes add up to
// exactly `data_size`, the bytes after the index. The first problem found,
// as the player's sentence.
std::expected<Index, std::string> decode_index(std::string_view json, std::uint64_t data_size);

// Why a name cannot be unpacked, or nullopt: empty elements, "." and "..",
// an absolute path, a drive letter or stream (":"), a backslash, control
// characters, names Windows gives to devices, a trailing dot or space.
std::optional<std::string> entry_name_problem(std::string_view name);

// Where a program's image ends: past the last section of a PE (Windows)
// or ELF (Linux) program, from its headers in `head`; nullopt when the
// bytes are neither. Bytes after it are the program's overlay (a payload).
std::optional<std::uint64_t> program_image_end(std::string_view head);

// Where a PE's appended signature (Authenticode's certificate table)
// begins, when it ends the file of `file_size` bytes; nullopt without one.
std::optional<std::uint64_t> signature_start(std::string_view head, std::uint64_t file_size);

// How many header bytes program_image_end and signature_start need at most.
inline constexpr std::size_t kProgramHeadSize = std::size_t{64} * 1024;

// "{prefix}{name}{suffix}", the name's control characters shown as "?".
std::string entry_sentence(std::string_view prefix, std::string_view name, std::string_view suffix);

// Lower-case hexadecimal digits of a digest.
std::string digest_hex(const Digest& digest);

}  // namespace installer::payload
