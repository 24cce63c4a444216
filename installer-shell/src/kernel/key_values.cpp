#include "kernel/key_values.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory_resource>

#include "platform/directories.h"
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

// ASCII bytes that a quoted text takes as they are: all but the quotation
// mark and the backslash.
constexpr auto kPlainQuoted = [] {
  std::array<bool, 256> plain{};
  for (int c = 0; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

// The ASCII white space between tokens.
constexpr auto kAsciiBlank = [] {
  std::array<bool, 256> blank{};
  for (const char c : {'\t', '\n', '\v', '\f', '\r', ' '}) blank[static_cast<unsigned char>(c)] = true;
  return blank;
}();

// A pair waiting for its table to close: views of its key and text (in the
// input, or in the parser's unescaped texts), or the index of its finished
// nested table.
struct Pending {
  std::string_view key;
  std::string_view text;
  std::size_t nested;
};
constexpr std::size_t kText = static_cast<std::size_t>(-1);

// A pair's place in its table while the table is sorted: the key's first
// eight bytes, big-endian, decide most comparisons without reading the key;
// equal keys keep the order of the file.
struct SortKey {
  std::uint64_t prefix;
  std::size_t index;
};

std::uint64_t key_prefix(std::string_view key) {
  if (key.size() >= 8) {
    std::uint64_t word;
    std::memcpy(&word, key.data(), 8);
    return std::endian::native == std::endian::little ? std::byteswap(word) : word;
  }
  std::uint64_t prefix = 0;
  for (std::size_t k = 0; k < key.size(); ++k)
    prefix |= std::uint64_t{static_cast<unsigned char>(key[k])} << (56 - 8 * k);
  return prefix;
}

// One pass over the bytes: UTF-8 is checked, tokens are read and the tree
// is built as they come. The pairs of the tables still open wait as views
// in one shared stack, and the finished nested tables in another; a table's
// entries are made once, in key order, when it closes.
class Parser {
 public:
  explicit Parser(std::string_view bytes)
      : at_(reinterpret_cast<const unsigned char*>(bytes.data())), end_(at_ + bytes.size()) {
    // Room for the pairs of a usual file at once.
    const std::size_t pairs = std::min<std::size_t>(bytes.size() / 16 + 16, 4096);
    pending_.reserve(pairs);
    order_.reserve(pairs);
  }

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
    const std::size_t first_nested = nested_.size();
    for (;;) {
      switch (next()) {
        case Token::end:
          if (depth != 0) return false;  // a closing brace is missing
          close_table(first, first_nested, out);
          return true;
        case Token::close:
          if (depth == 0) return false;
          close_table(first, first_nested, out);
          return true;
        case Token::open:  // a table in key position
        case Token::bad:
          return false;
        case Token::quoted:
          break;
      }
      const std::string_view key = text();
      switch (next()) {
        case Token::quoted:
          add_pending(key, text(), kText);
          break;
        case Token::open: {
          if (depth + 1 > kMaxDepth) return false;
          KeyValueNode::Table nested;
          if (!read_table(depth + 1, nested)) return false;
          nested_.push_back(std::move(nested));
          add_pending(key, {}, nested_.size() - 1);
          break;
        }
        default:
          return false;  // a key without a value
      }
    }
  }

  // Field by field into its place: a whole record built aside and copied
  // would be read back wider than it was written, which stalls the processor.
  void add_pending(std::string_view key, std::string_view text, std::size_t nested) {
    Pending& pair = pending_.emplace_back();
    pair.key = key;
    pair.text = text;
    pair.nested = nested;
  }

  // The pairs from `first` on become `out`'s entries in the unsigned byte
  // order of their keys, keeping of equal keys the one given last.
  void close_table(std::size_t first, std::size_t first_nested, KeyValueNode::Table& out) {
    const std::span<const Pending> pairs = std::span<const Pending>(pending_).subspan(first);
    order_.resize(pairs.size());
    for (std::size_t k = 0; k < pairs.size(); ++k) order_[k] = {key_prefix(pairs[k].key), k};
    const auto less = [pairs](const SortKey& a, const SortKey& b) {
      if (a.prefix != b.prefix) return a.prefix < b.prefix;
      const int order = pairs[a.index].key.compare(pairs[b.index].key);
      return order != 0 ? order < 0 : a.index < b.index;
    };
    sort_keys(less);
    out.reserve(pairs.size());
    for (std::size_t k = 0; k < order_.size(); ++k) {
      const Pending& pair = pairs[order_[k].index];
      if (k + 1 < order_.size() && order_[k + 1].prefix == order_[k].prefix &&
          pairs[order_[k + 1].index].key == pair.key)
        continue;
      if (pair.nested == kText) {
        out.emplace_back(pair.key, pair.text);
      } else {
        out.emplace_back(pair.key, std::move(nested_[pair.nested]));
      }
    }
    pending_.resize(first);
    nested_.resize(first_nested);
  }

  // Short runs (the usual table, often nearly in order) by insertion.
  template <typename Less>
  void sort_keys(const Less& less) {
    if (order_.size() > 24) {
      std::sort(order_.begin(), order_.end(), less);
      return;
    }
    for (std::size_t k = 1; k < order_.size(); ++k) {
      if (!less(order_[k], order_[k - 1])) continue;
      const SortKey moving = order_[k];
      std::size_t j = k;
      do {
        order_[j] = order_[j - 1];
        --j;
      } while (j > 0 && less(moving, order_[j - 1]));
      order_[j] = moving;
    }
  }

  // The next token; a quoted one leaves its text for text().
  Token next() {
    const unsigned char* const end = end_;
    const unsigned char* p = at_;
    for (;;) {
      while (p != end && kAsciiBlank[*p]) ++p;
      if (p == end) {
        at_ = p;
        return Token::end;
      }
      const unsigned char c = *p;
      at_ = p + 1;
      switch (c) {
        case '"':
          return read_quoted() ? Token::quoted : Token::bad;
        case '{':
          return Token::open;
        case '}':
          return Token::close;
        case '/':
          if (end - p < 2 || p[1] != '/') return Token::bad;
          at_ = p + 2;
          if (!skip_comment()) return Token::bad;
          p = at_;
          continue;
        default: {
          if (c < 0x80) return Token::bad;
          const Scalar scalar = decode(p, end);
          if (scalar.length == 0 || !is_unicode_white_space(scalar.value)) return Token::bad;
          p += scalar.length;
        }
      }
    }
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
  // escapes is left as a view of the input; text with escapes is made in
  // unescaped_ and kept in the parser's memory.
  bool read_quoted() {
    const unsigned char* start = at_;
    for (;;) {
      at_ = skip_plain(at_);
      if (at_ == end_) return false;
      const unsigned char c = *at_;
      if (c == '"') {
        set_text(reinterpret_cast<const char*>(start), static_cast<std::size_t>(at_ - start));
        ++at_;
        return true;
      }
      if (c == '\\') break;
      if (!step_over_scalar()) return false;
    }
    unescaped_.assign(reinterpret_cast<const char*>(start), static_cast<std::size_t>(at_ - start));
    for (;;) {
      const unsigned char* from = at_;
      at_ = skip_plain(at_);
      unescaped_.append(reinterpret_cast<const char*>(from), static_cast<std::size_t>(at_ - from));
      if (at_ == end_) return false;
      const unsigned char c = *at_;
      if (c == '"') {
        // Kept for the table's close in the parser's own memory, where it stays put.
        auto* kept = static_cast<char*>(memory_.allocate(std::max<std::size_t>(unescaped_.size(), 1), 1));
        std::memcpy(kept, unescaped_.data(), unescaped_.size());
        set_text(kept, unescaped_.size());
        ++at_;
        return true;
      }
      if (c == '\\') {
        if (end_ - at_ < 2) return false;  // the input ends right after a backslash
        const unsigned char escaped = at_[1];
        if (escaped == '"' || escaped == '\\') {
          unescaped_ += static_cast<char>(escaped);
          at_ += 2;
        } else {
          unescaped_ += '\\';
          ++at_;
        }
        continue;
      }
      const unsigned char* scalar = at_;
      if (!step_over_scalar()) return false;
      unescaped_.append(reinterpret_cast<const char*>(scalar), static_cast<std::size_t>(at_ - scalar));
    }
  }

  // Past the bytes a quoted text takes as they are: eight at a time while
  // eight are left (a byte is flagged when it is a quotation mark, a
  // backslash or not ASCII; the lowest flag is the first such byte), then
  // one by one.
  const unsigned char* skip_plain(const unsigned char* p) const {
    const unsigned char* const end = end_;
    if constexpr (std::endian::native == std::endian::little) {
      constexpr std::uint64_t kOnes = 0x0101010101010101u;
      constexpr std::uint64_t kHighs = 0x8080808080808080u;
      while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        const std::uint64_t quote = word ^ (kOnes * '"');
        const std::uint64_t backslash = word ^ (kOnes * '\\');
        const std::uint64_t flags =
            ((quote - kOnes) & ~quote & kHighs) | ((backslash - kOnes) & ~backslash & kHighs) | (word & kHighs);
        if (flags != 0) return p + std::countr_zero(flags) / 8;
        p += 8;
      }
    }
    while (p != end && kPlainQuoted[*p]) ++p;
    return p;
  }

  // The last quoted token's text. Kept as two words, each written and read
  // whole, which the processor forwards faster than a view copied at once.
  std::string_view text() const { return {text_data_, text_size_}; }
  void set_text(const char* data, std::size_t size) {
    text_data_ = data;
    text_size_ = size;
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
  const char* text_data_ = nullptr;
  std::size_t text_size_ = 0;
  // The parser's own scratch: in room on the stack for a usual file, in
  // blocks from the heap beyond it, all given back at once at the end.
  std::array<std::byte, 4096> scratch_;
  std::pmr::monotonic_buffer_resource memory_{scratch_.data(), scratch_.size()};
  std::string unescaped_;
  std::pmr::vector<Pending> pending_{&memory_};
  std::pmr::vector<KeyValueNode::Table> nested_{&memory_};
  std::pmr::vector<SortKey> order_{&memory_};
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

std::vector<std::string> steam_library_list(const KeyValueNode& list, const PathRules& rules) {
  std::vector<std::string> libraries;
  const KeyValueNode* folders = find_key(list, "libraryfolders");
  if (folders == nullptr || !folders->is_table()) return libraries;
  for (const KeyValueEntry& entry : folders->entries()) {
    if (!is_ascii_digits(entry.key)) continue;
    const std::string* path = entry.value.text();
    if (entry.value.is_table()) {
      const KeyValueNode* inner = find_key(entry.value, "path");
      path = inner ? inner->text() : nullptr;
    }
    if (path != nullptr && rules.is_absolute(*path)) libraries.push_back(*path);
  }
  return libraries;
}

std::string steamapps_folder(std::string_view library, const PathRules& rules) {
  std::string exact = rules.join(library, "steamapps");
  if constexpr (kWindowsPaths) return exact;
  if (platform::file_kind(exact) == platform::FileKind::directory) return exact;
  const auto entries = platform::list_directory(library);
  if (!entries) return exact;
  for (const platform::DirectoryEntry& entry : *entries) {
    if (equal_ascii_folded(entry.name, "steamapps") && platform::file_kind(entry.path) == platform::FileKind::directory)
      return entry.path;
  }
  return exact;
}

std::vector<std::string> steam_libraries(const std::string& steam_folder, const PathRules& rules) {
  std::vector<std::string> libraries{steam_folder};
  const auto list = read_key_value_file(rules.join(steamapps_folder(steam_folder, rules), "libraryfolders.vdf"));
  if (!list) return libraries;
  for (std::string& library : steam_library_list(*list, rules)) libraries.push_back(std::move(library));
  return libraries;
}

}  // namespace installer
