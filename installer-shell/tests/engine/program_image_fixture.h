// Minimal Windows program images made in memory: the headers, one resource
// section and, when asked, a manifest resource (type 24, name 1, language
// 1033), laid out as the linker lays them out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace installer::testing {

// Both writers store the low byte first, so 0x20B becomes 0B 02. They overwrite in place without a
// bounds check, so the whole field must already lie inside the string.
inline void put_u16(std::string& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

inline void put_u32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline std::string manifest_with_level(std::string_view level) {
  return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <trustInfo xmlns="urn:schemas-microsoft-com:asm.v3"><security><requestedPrivileges>
    <requestedExecutionLevel level=")" +
         std::string(level) + R"(" uiAccess="false"/>
  </requestedPrivileges></security></trustInfo>
</assembly>)";
}

// The string gets its full size at once and the later steps overwrite bytes of equal length, so no
// offset shifts. In a 64-bit image the optional header starts at 0x58 and the section header at
// 0x148, ending at 0x170, clear of the section at 0x200.
inline std::string program_image(bool is_32_bit, const std::optional<std::string>& manifest) {
  constexpr std::size_t kHeader = 0x40;
  constexpr std::size_t kSectionFile = 0x200;
  constexpr std::uint32_t kSectionAddress = 0x1000;
  const std::size_t optional_size = is_32_bit ? 224 : 240;
  std::string bytes(kSectionFile + 0x60 + (manifest ? manifest->size() : 0), '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  put_u32(bytes, 0x3C, kHeader);
  // The length is given because the signature holds zero bytes, at which a plain literal would
  // end.
  bytes.replace(kHeader, 4, std::string_view("PE\0\0", 4));
  const std::size_t coff = kHeader + 4;
  put_u16(bytes, coff, is_32_bit ? 0x14C : 0x8664);
  put_u16(bytes, coff + 2, 1);
  put_u16(bytes, coff + 16, static_cast<std::uint16_t>(optional_size));
  const std::size_t optional = coff + 20;
  put_u16(bytes, optional, is_32_bit ? 0x10B : 0x20B);
  const std::size_t directories = optional + (is_32_bit ? 96 : 112);
  put_u32(bytes, directories - 4, 16);
  const std::uint32_t section_size = static_cast<std::uint32_t>(bytes.size() - kSectionFile);
  if (manifest) {
    // Resources are the third directory of 8 bytes each, hence offset 16. Without a manifest the
    // entry stays zero although the section exists.
    put_u32(bytes, directories + 16, kSectionAddress);
    put_u32(bytes, directories + 20, section_size);
  }
  const std::size_t section = optional + optional_size;
  bytes.replace(section, 5, ".rsrc");
  put_u32(bytes, section + 8, section_size);
  put_u32(bytes, section + 12, kSectionAddress);
  put_u32(bytes, section + 16, section_size);
  put_u32(bytes, section + 20, kSectionFile);
  if (!manifest) return bytes;
  // Three directories of one numbered entry each, then the data entry.
  const std::size_t r = kSectionFile;
  put_u16(bytes, r + 14, 1);
  put_u32(bytes, r + 16, 24);
  // The high bit marks an offset to another directory, counted from the section's start. One
  // directory with its entry takes 16 + 8 = 0x18 bytes, which puts the next at 0x18 and 0x30 and
  // the data entry at 0x48.
  put_u32(bytes, r + 20, 0x80000000U | 0x18);
  put_u16(bytes, r + 0x18 + 14, 1);
  put_u32(bytes, r + 0x28, 1);
  put_u32(bytes, r + 0x2C, 0x80000000U | 0x30);
  put_u16(bytes, r + 0x30 + 14, 1);
  put_u32(bytes, r + 0x40, 1033);
  put_u32(bytes, r + 0x44, 0x48);
  // This is an address in the loaded image, not a section offset: 0x1060 - 0x1000 + 0x200 gives
  // file position 0x260, where the text goes.
  put_u32(bytes, r + 0x48, kSectionAddress + 0x60);
  put_u32(bytes, r + 0x4C, static_cast<std::uint32_t>(manifest->size()));
  bytes.replace(r + 0x60, manifest->size(), *manifest);
  return bytes;
}

}  // namespace installer::testing
