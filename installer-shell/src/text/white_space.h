// The Unicode White_Space set, used by the key-value tokenizer and to trim
// the folder text the page sends.
#pragma once

#include <string_view>

namespace installer {

constexpr bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Removes White_Space characters from both ends of valid UTF-8 text.
std::string_view trim_white_space(std::string_view text);

}  // namespace installer
