// Shell links (.lnk) as Wine writes them (github.com/wine-mirror/wine at
// 134662ee2b5f87eea27f81afd1b08e0b235017c9, dlls/shell32/shelllink.c,
// IPersistStream_fnSave and Stream_WriteLocationInfo): the 0x4C header with
// the Unicode, ID list and link info flags, the ID list, LinkInfo with its
// 0x1C header, the volume, the path in the ANSI code page and an empty final
// path, then the Unicode strings and a closing zero. Windows' own links add
// the path in UTF-16 (LinkInfo's header 0x24).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace installer::testing {

inline void put_u32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}
inline void put_u16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}
inline void put_utf16(std::string& out, std::u16string_view text) {
  for (const char16_t unit : text) put_u16(out, static_cast<std::uint16_t>(unit));
  put_u16(out, 0);
}

inline constexpr std::uint32_t kLinkHasIdList = 0x1;
inline constexpr std::uint32_t kLinkHasLinkInfo = 0x2;
inline constexpr std::uint32_t kLinkHasWorkingDir = 0x10;
inline constexpr std::uint32_t kLinkIsUnicode = 0x80;

inline std::string link_header(std::uint32_t flags) {
  std::string out;
  put_u32(out, 0x4C);
  out += std::string("\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
  put_u32(out, flags);
  out += std::string(0x4C - out.size(), '\0');
  return out;
}

// An ID list of one item and its terminator (ILSaveToStream).
inline std::string link_id_list() {
  std::string items;
  put_u16(items, 20);
  items += "\x1F\x50" + std::string(16, '\x11');
  put_u16(items, 0);
  std::string out;
  put_u16(out, static_cast<std::uint16_t>(items.size()));
  return out + items;
}

// LinkInfo as Wine writes it: the ANSI path (already in its code page's bytes).
inline std::string wine_link_info(std::string_view ansi_path) {
  const std::string label = "";  // Wine's volume label for drive_c
  const std::uint32_t volume_size = 16 + static_cast<std::uint32_t>(label.size()) + 1;
  const std::uint32_t path_size = static_cast<std::uint32_t>(ansi_path.size()) + 1;
  const std::uint32_t total = 0x1C + volume_size + path_size + 1;
  std::string out;
  put_u32(out, total);
  put_u32(out, 0x1C);
  put_u32(out, 1);
  put_u32(out, 0x1C);
  put_u32(out, 0x1C + volume_size);
  put_u32(out, 0);
  put_u32(out, 0x1C + volume_size + path_size);
  put_u32(out, volume_size);
  put_u32(out, 3);  // DRIVE_FIXED
  put_u32(out, 0x12345678);
  put_u32(out, 16);
  out += label + '\0';
  out += std::string(ansi_path) + '\0';
  out += '\0';
  return out;
}

// LinkInfo as Windows writes it: the ANSI path, then the base path and the
// suffix in UTF-16.
inline std::string windows_link_info(std::string_view ansi_path, std::u16string_view base, std::u16string_view suffix) {
  std::string strings;
  const std::uint32_t volume_at = 0x24;
  std::string volume;
  put_u32(volume, 17);
  put_u32(volume, 3);
  put_u32(volume, 0x12345678);
  put_u32(volume, 16);
  volume += '\0';
  const std::uint32_t ansi_at = volume_at + static_cast<std::uint32_t>(volume.size());
  const std::uint32_t suffix_at = ansi_at + static_cast<std::uint32_t>(ansi_path.size()) + 1;
  const std::uint32_t unicode_at = suffix_at + 1;
  std::string unicode;
  put_utf16(unicode, base);
  const std::uint32_t unicode_suffix_at = unicode_at + static_cast<std::uint32_t>(unicode.size());
  put_utf16(unicode, suffix);
  const std::uint32_t total = unicode_at + static_cast<std::uint32_t>(unicode.size());
  std::string out;
  put_u32(out, total);
  put_u32(out, 0x24);
  put_u32(out, 1);
  put_u32(out, volume_at);
  put_u32(out, ansi_at);
  put_u32(out, 0);
  put_u32(out, suffix_at);
  put_u32(out, unicode_at);
  put_u32(out, unicode_suffix_at);
  return out + volume + std::string(ansi_path) + '\0' + '\0' + unicode;
}

// The strings after LinkInfo (the working folder) and the closing zero.
inline std::string link_tail() {
  std::string out;
  put_u16(out, 9);
  put_utf16(out, u"C:\\Games");
  put_u32(out, 0);
  return out;
}

// A whole link as Wine saves it for `ansi_path`.
inline std::string wine_link(std::string_view ansi_path) {
  return link_header(kLinkIsUnicode | kLinkHasIdList | kLinkHasLinkInfo | kLinkHasWorkingDir) + link_id_list() +
         wine_link_info(ansi_path) + link_tail();
}

}  // namespace installer::testing
