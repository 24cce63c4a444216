#include "discovery/key_values.h"

#include <algorithm>

#include "platform/files.h"
#include "text/ascii.h"
#include "text/path_rules.h"
#include "text/white_space.h"

namespace installer {
namespace {

constexpr int kMaxDepth = 16;

// Length of the well-formed UTF-8 sequence at `p` (no overlong forms, no
// surrogates, nothing above U+10FFFF) and its scalar; length 0 when the
// bytes there are not one. `p` holds at least one byte.
struct Scalar {
  char32_t value;
  std::size_t length;
};

Scalar decode(const unsigned char* p, const unsigned char* end) {
  const unsigned char b0 = p[0];
  const auto left = static_cast<std::size_t>(end - p);
  const auto tail = [p](std::size_t k) { return (p[k] & 0xC0u) == 0x80u; };
  if (b0 < 0x80) return {b0, 1};
  if (b0 < 0xC2) return {0, 0};  // a continuation byte, or the lead of an overlong pair
  if (b0 < 0xE0) {
    if (left < 2 || !tail(1)) return {0, 0};
    return {((b0 & 0x1Fu) << 6) | (p[1] & 0x3Fu), 2};
  }
  if (b0 < 0xF0) {
    if (left < 3 || !tail(1) || !tail(2)) return {0, 0};
    const char32_t c = ((b0 & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) return {0, 0};
    return {c, 3};
  }
  if (b0 < 0xF5) {
    if (left < 4 || !tail(1) || !tail(2) || !tail(3)) return {0, 0};
    const char32_t c = ((b0 & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
    if (c < 0x10000 || c > 0x10FFFF) return {0, 0};
    return {c, 4};
  }
  return {0, 0};
}

enum class Token { quoted, open, close, end, bad };

// Sorts entries by key bytes, keeping of equal keys the one given last,
// and moves them into a table of their own. Short runs (the usual table)
// are sorted in place without the buffer std::stable_sort would take.
KeyValueNode::Table finish_table(std::span<KeyValueEntry> entries) {
  const auto by_key = [](const KeyValueEntry& a, const KeyValueEntry& b) { return a.key < b.key; };
  if (entries.size() <= 16) {
    for (std::size_t k = 1; k < entries.size(); ++k) {
      std::size_t j = k;
      if (!by_key(entries[j], entries[j - 1])) continue;
      KeyValueEntry moving = std::move(entries[j]);
      do {
        entries[j] = std::move(entries[j - 1]);
        --j;
      } while (j > 0 && by_key(moving, entries[j - 1]));
      entries[j] = std::move(moving);
    }
  } else {
    std::stable_sort(entries.begin(), entries.end(), by_key);
  }
  KeyValueNode::Table table;
  table.reserve(entries.size());
  for (std::size_t k = 0; k < entries.size(); ++k) {
    if (k + 1 < entries.size() && entries[k + 1].key == entries[k].key) continue;
    table.push_back(std::move(entries[k]));
  }
  return table;
}

// One pass over the bytes: UTF-8 is checked, tokens are read and the tree
// is built as they come. Entries of the tables still open wait in one
// shared stack and move into their own table when it closes.
class Parser {
 public:
  explicit Parser(std::string_view bytes)
      : at_(reinterpret_cast<const unsigned char*>(bytes.data())), end_(at_ + bytes.size()) {}

  std::optional<KeyValueNode::Table> document() {
    // Any number of leading byte-order marks; anywhere else one is a stray character.
    while (end_ - at_ >= 3 && at_[0] == 0xEF && at_[1] == 0xBB && at_[2] == 0xBF) at_ += 3;
    KeyValueNode::Table table;
    if (!read_table(0, table)) return std::nullopt;
    return table;
  }

 private:
  bool read_table(int depth, KeyValueNode::Table& out) {
    const std::size_t first = pending_.size();
    for (;;) {
      switch (next()) {
        case Token::end:
          if (depth != 0) return false;  // a closing brace is missing
          return close_table(first, out);
        case Token::close:
          if (depth == 0) return false;
          return close_table(first, out);
        case Token::open:  // a table in key position
        case Token::bad:
          return false;
        case Token::quoted:
          break;
      }
      std::string key(text_);
      switch (next()) {
        case Token::quoted:
          pending_.push_back({std::move(key), KeyValueNode(std::string(text_))});
          break;
        case Token::open: {
          if (depth + 1 > kMaxDepth) return false;
          KeyValueNode::Table nested;
          if (!read_table(depth + 1, nested)) return false;
          pending_.push_back({std::move(key), KeyValueNode(std::move(nested))});
          break;
        }
        default:
          return false;  // a key without a value
      }
    }
  }

  bool close_table(std::size_t first, KeyValueNode::Table& out) {
    out = finish_table(std::span<KeyValueEntry>(pending_).subspan(first));
    pending_.resize(first);
    return true;
  }

  // The next token; a quoted one leaves its text in text_, valid until the
  // next call.
  Token next() {
    while (at_ != end_) {
      const unsigned char c = *at_;
      switch (c) {
        case '\t':
        case '\n':
        case '\v':
        case '\f':
        case '\r':
        case ' ':
          ++at_;
          continue;
        case '"':
          ++at_;
          return read_quoted() ? Token::quoted : Token::bad;
        case '{':
          ++at_;
          return Token::open;
        case '}':
          ++at_;
          return Token::close;
        case '/':
          if (end_ - at_ < 2 || at_[1] != '/') return Token::bad;
          at_ += 2;
          if (!skip_comment()) return Token::bad;
          continue;
        default: {
          if (c < 0x80) return Token::bad;
          const Scalar scalar = decode(at_, end_);
          if (scalar.length == 0 || !is_unicode_white_space(scalar.value)) return Token::bad;
          at_ += scalar.length;
        }
      }
    }
    return Token::end;
  }

  // Up to and including the next line feed, or to the end.
  bool skip_comment() {
    while (at_ != end_) {
      const unsigned char c = *at_;
      if (c < 0x80) {
        ++at_;
        if (c == '\n') return true;
        continue;
      }
      const std::size_t length = decode(at_, end_).length;
      if (length == 0) return false;
      at_ += length;
    }
    return true;
  }

  // The opening mark is behind at_. Only an escaped quote or backslash
  // collapses; a backslash before anything else stays. Text without
  // escapes is left as a view of the input.
  bool read_quoted() {
    const unsigned char* start = at_;
    while (at_ != end_) {
      const unsigned char c = *at_;
      if (c == '"') {
        text_ = std::string_view(reinterpret_cast<const char*>(start), static_cast<std::size_t>(at_ - start));
        ++at_;
        return true;
      }
      if (c == '\\') break;
      if (!step_over_scalar()) return false;
    }
    if (at_ == end_) return false;
    escaped_.assign(reinterpret_cast<const char*>(start), static_cast<std::size_t>(at_ - start));
    while (at_ != end_) {
      const unsigned char c = *at_;
      if (c == '"') {
        text_ = escaped_;
        ++at_;
        return true;
      }
      if (c == '\\') {
        if (end_ - at_ < 2) return false;  // the input ends right after a backslash
        const unsigned char escaped = at_[1];
        if (escaped == '"' || escaped == '\\') {
          escaped_ += static_cast<char>(escaped);
          at_ += 2;
        } else {
          escaped_ += '\\';
          ++at_;
        }
        continue;
      }
      const unsigned char* from = at_;
      if (!step_over_scalar()) return false;
      escaped_.append(reinterpret_cast<const char*>(from), static_cast<std::size_t>(at_ - from));
    }
    return false;
  }

  bool step_over_scalar() {
    if (*at_ < 0x80) {
      ++at_;
      return true;
    }
    const std::size_t length = decode(at_, end_).length;
    at_ += length;
    return length != 0;
  }

  const unsigned char* at_;
  const unsigned char* end_;
  std::string_view text_;
  std::string escaped_;
  std::vector<KeyValueEntry> pending_;
};

}  // namespace

std::optional<KeyValueNode> parse_key_values(std::string_view bytes) {
  auto table = Parser(bytes).document();
  if (!table) return std::nullopt;
  return KeyValueNode(std::move(*table));
}

std::optional<std::string> read_store_file(std::string_view path) {
  auto bytes = platform::read_file_at_most(platform::to_path(path), kMaxStoreFileBytes);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

std::optional<KeyValueNode> read_key_value_file(std::string_view path) {
  const auto bytes = read_store_file(path);
  if (!bytes) return std::nullopt;
  return parse_key_values(*bytes);
}

const KeyValueNode* find_key(const KeyValueNode& node, std::string_view key) {
  for (const KeyValueEntry& entry : node.entries()) {
    if (equal_ascii_folded(entry.key, key)) return &entry.value;
  }
  return nullptr;
}

std::optional<KeyValueNode> read_app_manifest(std::string_view steamapps_folder, std::string_view app_id) {
  if (!is_ascii_digits(app_id)) return std::nullopt;
  const std::string file = native_path_rules().join(steamapps_folder, "appmanifest_" + std::string(app_id) + ".acf");
  auto document = read_key_value_file(file);
  if (!document) return std::nullopt;
  const KeyValueNode* app_state = find_key(*document, "AppState");
  const KeyValueNode* manifest_id = app_state ? find_key(*app_state, "appid") : nullptr;
  const std::string* id_text = manifest_id ? manifest_id->text() : nullptr;
  if (id_text == nullptr || *id_text != app_id) return std::nullopt;
  return document;
}

}  // namespace installer
