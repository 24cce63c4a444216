// Text encodings the shell meets: UTF-8 everywhere inside, UTF-16LE in the
// files exchanged with the engine and in Windows system calls.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace installer {

bool is_valid_utf8(std::string_view bytes);

// UTF-8 (assumed valid) to UTF-16 code units.
std::u16string utf8_to_utf16(std::string_view utf8);

// Strict: a lone surrogate fails with "invalid utf-16: lone surrogate found".
std::expected<std::string, std::string> utf16_to_utf8(std::u16string_view units);

// Lenient: every unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8_lossy(std::u16string_view units);

// Little-endian bytes <-> code units. An odd last byte is dropped.
std::u16string utf16le_units(std::string_view bytes);
std::string utf16le_bytes(std::u16string_view units);

// Appends the UTF-8 form of one scalar value.
void append_utf8(std::string& out, char32_t scalar);

inline constexpr std::string_view kLoneSurrogate = "invalid utf-16: lone surrogate found";

}  // namespace installer
