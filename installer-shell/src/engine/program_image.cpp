/*
 * Walks the headers of a PE file held in memory to find its bitness and manifest, and decides from
 * these and the file name whether starting it asks for administrator rights. read_program_image
 * gathers the section table first, because the resource tree is reached by virtual addresses that
 * only the sections can turn into file offsets. The manifest text is then scanned for an execution
 * level, and the name counts only when there is none. Offsets taken from the file go through
 * bounds-checked reads, so cut or damaged input ends in an empty optional.
 */
#include "engine/program_image.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/files.h"
#include "text/ascii.h"

namespace installer {
namespace {

constexpr std::uint32_t kManifestType = 24;  // RT_MANIFEST
// Index of the resource table among the optional header's data directories.
constexpr std::size_t kResourceDirectory = 2;
// Set in an entry's OffsetToData when it leads to another directory rather than to a data entry;
// the other 31 bits are the offset.
constexpr std::uint32_t kSubdirectoryFlag = 0x80000000U;

// Little-endian reads that fail instead of reading past the bytes.
std::optional<std::uint32_t> read_u32(std::string_view bytes, std::uint64_t at) {
  // The first test keeps the subtraction from wrapping, and comparing what is left avoids an
  // overflow in at + 4.
  if (at > bytes.size() || bytes.size() - at < 4) return std::nullopt;
  std::uint32_t value = 0;
  // Goes from the highest byte down, so 78 56 34 12 gives 0x12345678. The cast keeps bytes from
  // 0x80 up from being sign-extended into the higher bits.
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<unsigned>(i)]);
  return value;
}

std::optional<std::uint16_t> read_u16(std::string_view bytes, std::uint64_t at) {
  if (at > bytes.size() || bytes.size() - at < 2) return std::nullopt;
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

// Ties a section's place in memory to the place of its bytes in the file.
struct Section {
  std::uint32_t address = 0;  // virtual address
  std::uint32_t virtual_size = 0;
  std::uint32_t raw_size = 0;
  std::uint32_t raw_offset = 0;
};

// The file offset of an address inside a section's bytes in the file.
std::optional<std::uint64_t> file_offset(std::span<const Section> sections, std::uint32_t address) {
  for (const Section& section : sections) {
    const std::uint64_t start = section.address;
    // Measured against the raw size, since only those bytes exist in the file. With address
    // 0x3000, raw size 0x600 and raw offset 0x1200, 0x3010 maps to 0x1210 and 0x3600 to nothing.
    if (address < start || address - start >= section.raw_size) continue;
    return std::uint64_t{section.raw_offset} + (address - start);
  }
  return std::nullopt;
}

// The resource directory entry with `id`, or the first entry when no id is
// asked for: its OffsetToData field.
std::optional<std::uint32_t> directory_entry(std::string_view bytes, std::uint64_t resources, std::uint64_t directory,
                                             std::optional<std::uint32_t> id) {
  // A directory has a 16-byte header ending in its two entry counts, then 8-byte entries, the
  // named ones before the numbered ones.
  const auto named = read_u16(bytes, resources + directory + 12);
  const auto numbered = read_u16(bytes, resources + directory + 14);
  if (!named || !numbered) return std::nullopt;
  const std::uint32_t count = std::uint32_t{*named} + *numbered;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t entry = resources + directory + 16 + std::uint64_t{i} * 8;
    const auto name = read_u32(bytes, entry);
    const auto data = read_u32(bytes, entry + 4);
    if (!name || !data) return std::nullopt;
    // A named entry's first field is the place of a string, which could equal the id by chance, so
    // entries before *named never match an id.
    if (!id || (i >= *named && *name == *id)) return *data;
  }
  return std::nullopt;
}

// The root's type 24 leads to the names, the first name to its languages,
// the first language to the data entry, which holds the bytes' place.
std::optional<std::string> manifest_resource(std::string_view bytes, std::span<const Section> sections,
                                             std::uint32_t resource_address) {
  const auto resources = file_offset(sections, resource_address);
  if (!resources) return std::nullopt;
  std::uint32_t directory = 0;
  std::optional<std::uint32_t> id = kManifestType;
  for (int level = 0; level < 2; ++level) {
    const auto entry = directory_entry(bytes, *resources, directory, id);
    if (!entry || (*entry & kSubdirectoryFlag) == 0) return std::nullopt;
    // Offsets in the tree count from the start of the resources, not from the parent directory, so
    // the new value replaces the old one.
    directory = *entry & ~kSubdirectoryFlag;
    // Only the root is searched by type; the level below takes its first entry.
    id.reset();
  }
  const auto leaf = directory_entry(bytes, *resources, directory, std::nullopt);
  // The third level must end in a data entry; a further subdirectory here is not a tree this walk
  // understands.
  if (!leaf || (*leaf & kSubdirectoryFlag) != 0) return std::nullopt;
  const auto data_address = read_u32(bytes, *resources + *leaf);
  const auto size = read_u32(bytes, *resources + *leaf + 4);
  if (!data_address || !size) return std::nullopt;
  // Unlike the tree's offsets, the data entry holds a virtual address, so it goes through the
  // sections again.
  const auto data = file_offset(sections, *data_address);
  if (!data || *data > bytes.size() || bytes.size() - *data < *size) return std::nullopt;
  return std::string(bytes.substr(*data, *size));
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::optional<bool> is_32_bit_image(std::string_view head) {
  if (!head.starts_with("MZ")) return std::nullopt;
  const auto header = read_u32(head, 0x3C);
  // The size test comes before substr, which throws when its start lies past the end.
  if (!header || *header > head.size() || head.substr(*header, 4) != std::string_view("PE\0\0", 4)) return std::nullopt;
  // The magic follows the 4-byte signature and the 20-byte COFF header; 0x10B means PE32 and 0x20B
  // PE32+.
  const auto magic = read_u16(head, std::uint64_t{*header} + 24);
  if (!magic || (*magic != 0x10B && *magic != 0x20B)) return std::nullopt;
  return *magic == 0x10B;
}

std::optional<bool> is_32_bit_program(const std::string& path) {
  // Only the head is read, so a file whose PE header lies beyond it yields nothing.
  const auto head = platform::read_file_head(platform::to_path(path), kImageHeadBytes);
  if (!head) return std::nullopt;
  return is_32_bit_image(*head);
}

std::optional<ProgramImage> read_program_image(std::string_view bytes) {
  if (!bytes.starts_with("MZ")) return std::nullopt;
  const auto header = read_u32(bytes, 0x3C);
  if (!header || *header > bytes.size() || bytes.substr(*header, 4) != std::string_view("PE\0\0", 4)) {
    return std::nullopt;
  }
  const std::uint64_t coff = *header + 4;
  const auto section_count = read_u16(bytes, coff + 2);
  const auto optional_size = read_u16(bytes, coff + 16);
  const std::uint64_t optional_header = coff + 20;
  const auto magic = read_u16(bytes, optional_header);
  if (!section_count || !optional_size || !magic || (*magic != 0x10B && *magic != 0x20B)) return std::nullopt;

  ProgramImage image;
  image.is_32_bit = *magic == 0x10B;
  // The directories start 96 bytes into a PE32 optional header and 112 into a PE32+ one, whose
  // address-sized fields are wider; their count is the four bytes just before.
  const std::uint64_t directories = optional_header + (image.is_32_bit ? 96 : 112);
  const auto directory_count = read_u32(bytes, directories - 4);
  if (!directory_count) return std::nullopt;

  std::vector<Section> sections;
  // The section table follows the optional header at its stated size, which varies with the number
  // of directories.
  const std::uint64_t table = optional_header + *optional_size;
  for (std::uint32_t i = 0; i < *section_count; ++i) {
    const std::uint64_t at = table + std::uint64_t{i} * 40;
    const auto virtual_size = read_u32(bytes, at + 8);
    const auto address = read_u32(bytes, at + 12);
    const auto raw_size = read_u32(bytes, at + 16);
    const auto raw_offset = read_u32(bytes, at + 20);
    // A cut section table rejects the whole image, whereas an unreadable resource tree further
    // down only leaves the manifest empty.
    if (!virtual_size || !address || !raw_size || !raw_offset) return std::nullopt;
    sections.push_back({*address, *virtual_size, *raw_size, *raw_offset});
  }
  // The count must exceed the index, or the bytes at that place are not a directory entry.
  if (*directory_count > kResourceDirectory) {
    const auto resource_address = read_u32(bytes, directories + kResourceDirectory * 8);
    if (!resource_address) return std::nullopt;
    if (*resource_address != 0) image.manifest = manifest_resource(bytes, sections, *resource_address);
  }
  return image;
}

std::optional<std::string> manifest_execution_level(std::string_view manifest) {
  constexpr std::string_view kElement = "requestedExecutionLevel";
  const std::size_t element = manifest.find(kElement);
  if (element == std::string_view::npos) return std::nullopt;
  const std::size_t end = manifest.find('>', element);
  // Takes the text between the element's name and the next '>', or up to the end when there is
  // none.
  std::string_view attributes =
      manifest.substr(element + kElement.size(),
                      end == std::string_view::npos ? std::string_view::npos : end - element - kElement.size());
  // Each attribute: white space, a name, '=', a quoted value.
  while (!attributes.empty()) {
    // White space must precede each attribute, so a longer element name that merely starts with
    // this one is refused.
    if (!is_space(attributes.front())) return std::nullopt;
    while (!attributes.empty() && is_space(attributes.front())) attributes.remove_prefix(1);
    const std::size_t equals = attributes.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    std::string_view name = attributes.substr(0, equals);
    while (!name.empty() && is_space(name.back())) name.remove_suffix(1);
    attributes.remove_prefix(equals + 1);
    while (!attributes.empty() && is_space(attributes.front())) attributes.remove_prefix(1);
    if (attributes.empty() || (attributes.front() != '"' && attributes.front() != '\'')) return std::nullopt;
    const char quote = attributes.front();
    // Looks for the same kind of quote from position 1, past the opening one, so the other kind
    // may stand inside the value.
    const std::size_t close = attributes.find(quote, 1);
    if (close == std::string_view::npos) return std::nullopt;
    if (name == "level") return std::string(attributes.substr(1, close - 1));
    attributes.remove_prefix(close + 1);
    if (attributes == "/") break;
  }
  return std::nullopt;
}

bool has_installer_name(std::string_view file_name) {
  // Folded once so that "Setup.exe" matches; the words count anywhere in the name, as in
  // "mypatcher.exe".
  const std::string folded = fold_ascii(file_name);
  constexpr std::array<std::string_view, 4> kWords{"install", "setup", "update", "patch"};
  for (const std::string_view word : kWords) {
    if (folded.find(word) != std::string::npos) return true;
  }
  return false;
}

bool program_asks_for_administrator(const ProgramImage& image, std::string_view file_name) {
  const std::optional<std::string> level =
      image.manifest ? manifest_execution_level(*image.manifest) : std::optional<std::string>();
  // A stated level settles it whatever the name: a 32-bit "setup.exe" with "asInvoker" gives
  // false. A manifest without a level falls through to the name, like no manifest at all.
  if (level) return *level == "requireAdministrator";
  return image.is_32_bit && has_installer_name(file_name);
}

}  // namespace installer
