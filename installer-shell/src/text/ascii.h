// ASCII-only rules: case folding of A-Z alone (the way the system compares
// file and process names), letters and digits. Every other byte, UTF-8
// sequences included, is compared exactly.
#pragma once

#include <string>
#include <string_view>

namespace installer {

constexpr char fold_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The text with A-Z folded to a-z.
std::string fold_ascii(std::string_view text);

// Equal byte length and equal bytes after folding ASCII A-Z to a-z.
bool equal_ascii_folded(std::string_view a, std::string_view b);

constexpr bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// True when the text is non-empty and made only of the ASCII digits 0-9
// (the form in which Steam application and build ids are used).
bool is_ascii_digits(std::string_view text);

}  // namespace installer
