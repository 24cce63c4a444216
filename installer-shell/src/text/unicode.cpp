/*
 * Converts text between UTF-8, UTF-16 code units and little-endian bytes. decode_utf8 alone judges
 * whether a sequence is well formed: is_valid_utf8 stops at its bad value, while utf8_to_utf16
 * puts U+FFFD in its place. In the other direction one template serves both the strict and the
 * lenient conversion, with append_utf8 writing the bytes.
 */
#include "text/unicode.h"

namespace installer {
namespace {

// Decodes one UTF-8 sequence at `i`; returns the scalar and advances `i`,
// or returns a value above U+10FFFF for an invalid sequence.
char32_t decode_utf8(std::string_view s, std::size_t& i) {
  // On failure `i` stays where it was, so a caller must stop or step forward itself.
  constexpr char32_t kBad = 0x110000;
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    // `min` is the smallest value that needs this length. C0 80 decodes to 0, below 0x80, and is
    // refused below as an overlong form.
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return kBad;
  }
  if (i + len > s.size()) return kBad;
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return kBad;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kBad;
  i += len;
  return cp;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (decode_utf8(bytes, i) > 0x10FFFF) return false;
  }
  return true;
}

// Does not check `cp`: a surrogate or a value above U+10FFFF would be written out as invalid
// UTF-8.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::u16string utf8_to_utf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp = decode_utf8(utf8, i);
    if (cp > 0x10FFFF) {
      cp = 0xFFFD;
      // Without this step the loop would never end. Going one byte at a time, a cut-off E2 82 at
      // the end gives two U+FFFD.
      ++i;
    }
    if (cp >= 0x10000) {
      // U+1F600 becomes 0xF600 here; its upper bits 0x3D give D83D and its lower ten bits 0x200
      // give DE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

namespace {
template <bool Strict>
std::expected<std::string, std::string> decode_utf16(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t u = units[i];
    // A high surrogate as the last unit has no partner and falls to the next branch, as does a low
    // one without a high one before it.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      if constexpr (Strict) return std::unexpected(std::string(kLoneSurrogate));
      append_utf8(out, 0xFFFD);
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}
}  // namespace

std::expected<std::string, std::string> utf16_to_utf8(std::u16string_view units) { return decode_utf16<true>(units); }

// Dereferencing is sound because the lenient form has no path that returns an error.
std::string utf16_to_utf8_lossy(std::u16string_view units) { return *decode_utf16<false>(units); }

std::u16string utf16le_units(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // Going through unsigned char stops a byte such as 0xFF from being sign-extended over the
    // other half.
    out +=
        static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  return out;
}

std::string utf16le_bytes(std::u16string_view units) {
  std::string out;
  out.reserve(units.size() * 2);
  for (char16_t u : units) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

}  // namespace installer
