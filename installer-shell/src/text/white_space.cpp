#include "text/white_space.h"

namespace installer {
namespace {

// Length of the UTF-8 sequence starting with `lead` (1 for stray bytes).
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

char32_t scalar_at(std::string_view text, std::size_t i, std::size_t length) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  switch (length) {
    case 2:
      return ((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu);
    case 3:
      return ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
    case 4:
      return ((b(0) & 0x07u) << 18) | ((b(1) & 0x3Fu) << 12) | ((b(2) & 0x3Fu) << 6) | (b(3) & 0x3Fu);
    default:
      return b(0);
  }
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  // Leading side: step forward one scalar at a time.
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t length = sequence_length(static_cast<unsigned char>(text[start]));
    if (start + length > text.size() || !is_unicode_white_space(scalar_at(text, start, length))) break;
    start += length;
  }
  // Trailing side: find each scalar's first byte by skipping continuation bytes.
  std::size_t end = text.size();
  while (end > start) {
    std::size_t lead = end - 1;
    while (lead > start && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
    const std::size_t length = end - lead;
    if (length != sequence_length(static_cast<unsigned char>(text[lead])) ||
        !is_unicode_white_space(scalar_at(text, lead, length))) {
      break;
    }
    end = lead;
  }
  return text.substr(start, end - start);
}

}  // namespace installer
