#include "discovery/key_values.h"

#include <algorithm>

#include "text/ascii.h"
#include "text/path_rules.h"
#include "text/white_space.h"
#include "text/unicode.h"
#include "platform/files.h"

namespace installer {
namespace {

constexpr int kMaxDepth = 16;

enum class TokenKind { quoted, open, close };

struct Token {
  TokenKind kind;
  std::string text;  // quoted tokens only, escapes already applied
};

// Decodes the (already validated) UTF-8 scalar at `i`, advancing `i`.
char32_t next_scalar(std::string_view s, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]) & 0x3Fu; };
  char32_t c;
  if (b0 < 0x80) {
    c = b0, i += 1;
  } else if (b0 < 0xE0) {
    c = ((b0 & 0x1Fu) << 6) | b(1), i += 2;
  } else if (b0 < 0xF0) {
    c = ((b0 & 0x0Fu) << 12) | (b(1) << 6) | b(2), i += 3;
  } else {
    c = ((b0 & 0x07u) << 18) | (b(1) << 12) | (b(2) << 6) | b(3), i += 4;
  }
  return c;
}

// Reads a quoted token whose opening mark is at `i - 1`. Only an escaped
// quote or backslash collapses; a backslash before anything else stays.
bool read_quoted(std::string_view s, std::size_t& i, std::string& out) {
  while (true) {
    const std::size_t stop = s.find_first_of("\"\\", i);
    if (stop == std::string_view::npos) return false;
    out.append(s.substr(i, stop - i));
    if (s[stop] == '"') {
      i = stop + 1;
      return true;
    }
    if (stop + 1 >= s.size()) return false;  // input ends right after a backslash
    const char next = s[stop + 1];
    if (next == '"' || next == '\\') {
      out += next;
      i = stop + 2;
    } else {
      out += '\\';
      i = stop + 1;
    }
  }
}

std::optional<std::vector<Token>> tokenize(std::string_view s) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  // Any number of leading byte-order marks; anywhere else one is a stray character.
  while (s.substr(i).starts_with("\xEF\xBB\xBF")) i += 3;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '"') {
      ++i;
      Token token{TokenKind::quoted, {}};
      if (!read_quoted(s, i, token.text)) return std::nullopt;
      tokens.push_back(std::move(token));
    } else if (c == '{') {
      tokens.push_back({TokenKind::open, {}});
      ++i;
    } else if (c == '}') {
      tokens.push_back({TokenKind::close, {}});
      ++i;
    } else if (c == '/') {
      if (i + 1 >= s.size() || s[i + 1] != '/') return std::nullopt;
      const std::size_t line_end = s.find('\n', i + 2);
      i = line_end == std::string_view::npos ? s.size() : line_end + 1;
    } else if (!is_unicode_white_space(next_scalar(s, i))) {
      return std::nullopt;
    }
  }
  return tokens;
}

// Sorts a table by key bytes; of equal keys the one given last survives.
KeyValueNode::Table finish_table(KeyValueNode::Table entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const KeyValueEntry& a, const KeyValueEntry& b) { return a.key < b.key; });
  KeyValueNode::Table table;
  table.reserve(entries.size());
  for (std::size_t k = 0; k < entries.size(); ++k) {
    if (k + 1 < entries.size() && entries[k + 1].key == entries[k].key) continue;
    table.push_back(std::move(entries[k]));
  }
  return table;
}

class TreeBuilder {
 public:
  explicit TreeBuilder(std::vector<Token>& tokens) : tokens_(tokens) {}

  std::optional<KeyValueNode::Table> build(int depth) {
    if (depth > kMaxDepth) return std::nullopt;
    KeyValueNode::Table entries;
    while (true) {
      if (next_ == tokens_.size()) {
        if (depth != 0) return std::nullopt;  // a closing brace is missing
        return finish_table(std::move(entries));
      }
      Token& key = tokens_[next_++];
      if (key.kind == TokenKind::close) {
        if (depth == 0) return std::nullopt;
        return finish_table(std::move(entries));
      }
      if (key.kind == TokenKind::open) return std::nullopt;  // a table in key position
      if (next_ == tokens_.size()) return std::nullopt;
      Token& value = tokens_[next_++];
      switch (value.kind) {
        case TokenKind::quoted:
          entries.push_back({std::move(key.text), KeyValueNode(std::move(value.text))});
          break;
        case TokenKind::open: {
          auto nested = build(depth + 1);
          if (!nested) return std::nullopt;
          entries.push_back({std::move(key.text), KeyValueNode(std::move(*nested))});
          break;
        }
        case TokenKind::close:
          return std::nullopt;  // a key without a value
      }
    }
  }

 private:
  std::vector<Token>& tokens_;
  std::size_t next_ = 0;
};

}  // namespace

std::optional<KeyValueNode> parse_key_values(std::string_view bytes) {
  if (!is_valid_utf8(bytes)) return std::nullopt;
  auto tokens = tokenize(bytes);
  if (!tokens) return std::nullopt;
  auto table = TreeBuilder(*tokens).build(0);
  if (!table) return std::nullopt;
  return KeyValueNode(std::move(*table));
}

std::optional<KeyValueNode> read_key_value_file(std::string_view path) {
  const auto bytes = platform::read_file(platform::to_path(path));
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
  const std::string file =
      native_path_rules().join(steamapps_folder, "appmanifest_" + std::string(app_id) + ".acf");
  auto document = read_key_value_file(file);
  if (!document) return std::nullopt;
  const KeyValueNode* app_state = find_key(*document, "AppState");
  const KeyValueNode* manifest_id = app_state ? find_key(*app_state, "appid") : nullptr;
  const std::string* id_text = manifest_id ? manifest_id->text() : nullptr;
  if (id_text == nullptr || *id_text != app_id) return std::nullopt;
  return document;
}

}  // namespace installer
