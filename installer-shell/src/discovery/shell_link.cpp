/*
 * Reads the local target path out of the bytes of a Windows shell link. shell_link_target checks
 * the header, steps over the optional item list, cuts out the LinkInfo block and joins the two
 * strings found there. The read helpers check bounds and return nullopt past the end, so a
 * truncated or forged offset ends the parse without a result. Strings are read as UTF-16 or as
 * ANSI text, depending on the size of the LinkInfo header, and both kinds come out as UTF-8.
 */
#include "discovery/shell_link.h"

#include <array>
#include <cstdint>

#include "text/unicode.h"

namespace installer {
namespace {

// Used twice: as the value the first four bytes must hold, and as the offset where the optional
// parts begin.
constexpr std::size_t kHeaderSize = 0x4C;
constexpr std::array<std::uint8_t, 16> kLinkClsid{0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                  0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr std::uint32_t kHasLinkTargetIdList = 0x1;
constexpr std::uint32_t kHasLinkInfo = 0x2;
constexpr std::uint32_t kForceNoLinkInfo = 0x100;
constexpr std::uint32_t kVolumeIdAndLocalBasePath = 0x1;
constexpr std::uint32_t kLinkInfoHeaderWithoutUnicode = 0x1C;
constexpr std::uint32_t kLinkInfoHeaderWithUnicode = 0x24;

// Little-endian whatever the host: 4C 00 00 00 reads as 0x4C. The position is compared with the
// size before the subtraction, which would otherwise wrap for a position past the end.
std::optional<std::uint32_t> read_u32(std::string_view bytes, std::size_t at) {
  if (at > bytes.size() || bytes.size() - at < 4) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t{static_cast<std::uint8_t>(bytes[at + i])} << (8 * i);
  return value;
}

std::optional<std::uint16_t> read_u16(std::string_view bytes, std::size_t at) {
  if (at > bytes.size() || bytes.size() - at < 2) return std::nullopt;
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                    (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
}

// Windows-1251's letters: А..я at 0xC0..0xFF, Ё and ё.
std::optional<std::string> from_cyrillic_code_page(std::string_view bytes) {
  // The main letters are contiguous in both encodings, so one offset maps them: 0xC8 is 8 past
  // 0xC0 and becomes U+0418. Bytes from 0x80 to 0xBF other than the two handled below fail the
  // whole string rather than give a damaged path.
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80)
      out += c;
    else if (byte >= 0xC0)
      append_utf8(out, char32_t{0x0410} + (byte - 0xC0));
    else if (byte == 0xA8)
      append_utf8(out, 0x0401);
    else if (byte == 0xB8)
      append_utf8(out, 0x0451);
    else
      return std::nullopt;
  }
  return out;
}

// A NUL-terminated ANSI string at `at` inside `info`.
std::optional<std::string> ansi_string(std::string_view info, std::size_t at) {
  if (at >= info.size()) return std::nullopt;
  const std::string_view rest = info.substr(at);
  const auto end = rest.find('\0');
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view text = rest.substr(0, end);
  // UTF-8 is tried first because it is the stricter test. The bytes C8 E3 are not valid UTF-8,
  // since E3 cannot continue C8, so they go to the code page and become "Иг".
  if (is_valid_utf8(text)) return std::string(text);
  return from_cyrillic_code_page(text);
}

// A NUL-terminated UTF-16LE string at `at` inside `info`.
std::optional<std::string> unicode_string(std::string_view info, std::size_t at) {
  std::u16string units;
  // The loop ends at a zero unit or at the end of the block, where read_u16 fails; an unterminated
  // string is therefore refused, not cut.
  for (std::size_t i = at;; i += 2) {
    const auto unit = read_u16(info, i);
    if (!unit) return std::nullopt;
    if (*unit == 0) break;
    units += static_cast<char16_t>(*unit);
  }
  auto text = utf16_to_utf8(units);
  if (!text) return std::nullopt;
  return std::move(*text);
}

}  // namespace

std::optional<std::string> shell_link_target(std::string_view bytes) {
  // The size test also covers the unchecked indexing below, which reaches byte 19.
  if (bytes.size() < kHeaderSize || read_u32(bytes, 0) != kHeaderSize) return std::nullopt;
  for (std::size_t i = 0; i < kLinkClsid.size(); ++i) {
    if (static_cast<std::uint8_t>(bytes[4 + i]) != kLinkClsid[i]) return std::nullopt;
  }
  const auto flags = read_u32(bytes, 0x14);
  if (!flags || (*flags & kHasLinkInfo) == 0 || (*flags & kForceNoLinkInfo) != 0) return std::nullopt;
  std::size_t at = kHeaderSize;
  if ((*flags & kHasLinkTargetIdList) != 0) {
    const auto id_list = read_u16(bytes, at);
    if (!id_list) return std::nullopt;
    // The list's 16-bit size does not count its own two bytes: a size of 0x10 moves the position
    // from 0x4C to 0x5E.
    at += 2 + std::size_t{*id_list};
  }
  const auto info_size = read_u32(bytes, at);
  // A successful read proves that the position lies within the bytes, so the subtraction cannot
  // wrap.
  if (!info_size || *info_size < kLinkInfoHeaderWithoutUnicode || bytes.size() - at < *info_size) return std::nullopt;
  // The offsets read from here on count from the start of LinkInfo, and the narrowed view keeps
  // strings from running into whatever follows it.
  const std::string_view info = bytes.substr(at, *info_size);
  const auto header = read_u32(info, 4);
  const auto info_flags = read_u32(info, 8);
  if (!header || !info_flags || *header < kLinkInfoHeaderWithoutUnicode || *header > info.size()) return std::nullopt;
  if ((*info_flags & kVolumeIdAndLocalBasePath) == 0) return std::nullopt;
  std::optional<std::string> base;
  std::optional<std::string> suffix;
  // The offsets at 0x1C and 0x20 exist only in the longer header; in a 0x1C header those positions
  // already belong to the data after it.
  if (*header >= kLinkInfoHeaderWithUnicode) {
    const auto base_at = read_u32(info, 0x1C);
    const auto suffix_at = read_u32(info, 0x20);
    if (!base_at || !suffix_at) return std::nullopt;
    base = unicode_string(info, *base_at);
    // A zero offset means there is no suffix; followed literally, it would read the block's own
    // size field as text.
    suffix = *suffix_at == 0 ? std::optional<std::string>("") : unicode_string(info, *suffix_at);
  } else {
    const auto base_at = read_u32(info, 0x10);
    const auto suffix_at = read_u32(info, 0x18);
    if (!base_at || !suffix_at) return std::nullopt;
    base = ansi_string(info, *base_at);
    suffix = *suffix_at == 0 ? std::optional<std::string>("") : ansi_string(info, *suffix_at);
  }
  if (!base || !suffix || base->empty()) return std::nullopt;
  // Joined without a separator, so "C:\Games\" and "Game.exe" give "C:\Games\Game.exe".
  return *base + *suffix;
}

}  // namespace installer
