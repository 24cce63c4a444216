// Steam's text key-value files ("libraryfolders.vdf", "appmanifest_*.acf"):
// quoted strings and braces. The reader is strict and silent: any
// irregularity makes the whole file count as absent.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "text/path_rules.h"

namespace installer {

struct KeyValueEntry;

// A text or a table. A table's entries have unique keys (exact bytes) and
// stay sorted by the unsigned byte order of their keys, so "10" comes
// before "2" and "AppState" before "appstate".
class KeyValueNode {
 public:
  using Table = std::vector<KeyValueEntry>;

  KeyValueNode();  // an empty table
  explicit KeyValueNode(std::string text);
  KeyValueNode(std::in_place_t, std::string_view text);  // the text, made in place
  explicit KeyValueNode(Table table);

  bool is_text() const { return std::holds_alternative<std::string>(value_); }
  bool is_table() const { return std::holds_alternative<Table>(value_); }
  // nullptr when the node is a table.
  const std::string* text() const { return std::get_if<std::string>(&value_); }
  // The entries in key order; empty for a text.
  std::span<const KeyValueEntry> entries() const;

 private:
  std::variant<std::string, Table> value_;
};

// A table's pair. Both parts are made in their place: each copy of a short
// text would be a call of its own, and a reader makes thousands of them.
struct KeyValueEntry {
  KeyValueEntry(std::string_view key, std::string_view text) : key(key), value(std::in_place, text) {}
  KeyValueEntry(std::string_view key, KeyValueNode::Table table) : key(key), value(std::move(table)) {}

  std::string key;
  KeyValueNode value;
};

// Defined once KeyValueEntry is complete: building the variant asks about
// every alternative, the table's entries included.
inline KeyValueNode::KeyValueNode() : value_(Table{}) {}
inline KeyValueNode::KeyValueNode(std::string text) : value_(std::move(text)) {}
inline KeyValueNode::KeyValueNode(std::in_place_t, std::string_view text)
    : value_(std::in_place_type<std::string>, text) {}
inline KeyValueNode::KeyValueNode(Table table) : value_(std::move(table)) {}

inline std::span<const KeyValueEntry> KeyValueNode::entries() const {
  const Table* table = std::get_if<Table>(&value_);
  return table ? std::span<const KeyValueEntry>(*table) : std::span<const KeyValueEntry>();
}

// Parses a whole file's bytes into its top-level table; nullopt on any
// failure (invalid UTF-8, a character outside the grammar, unbalanced
// braces, a key without a value, more than 16 nested brace levels, ...).
std::optional<KeyValueNode> parse_key_values(std::string_view bytes);

// Store records on disk (Steam's library lists and manifests, Epic's
// manifests, GOG's marker files) are a few kilobytes; one beyond this is
// no real record and is not read.
inline constexpr std::size_t kMaxStoreFileBytes = std::size_t{16} << 20;

// The bytes of a store's file; nullopt when it cannot be read, is no
// regular file (a pipe, a device) or holds more than kMaxStoreFileBytes.
std::optional<std::string> read_store_file(std::string_view path);

// Reads and parses a file; nullopt when it cannot be read or parsed.
std::optional<KeyValueNode> read_key_value_file(std::string_view path);

// The first entry, in key order, whose key equals `key` after folding only
// ASCII A-Z to a-z on both sides; nullptr when there is none or the node is
// not a table.
const KeyValueNode* find_key(const KeyValueNode& node, std::string_view key);

// The manifest "appmanifest_<app_id>.acf" of a "steamapps" folder, only when
// its AppState/appid text equals `app_id` byte for byte. An app id that is
// empty or not all ASCII digits gives nullopt without touching the disk.
std::optional<KeyValueNode> read_app_manifest(std::string_view steamapps_folder, std::string_view app_id);

// The libraries a parsed "libraryfolders.vdf" names, in key order. Both
// list forms are read: numbered keys holding the path text (older clients)
// and numbered tables holding "path" (newer ones); only paths absolute
// under `rules` are kept.
std::vector<std::string> steam_library_list(const KeyValueNode& list, const PathRules& rules);

// A library's "steamapps" folder. Older Steam clients spelt it
// "SteamApps", and a Linux file system tells the two apart: where no
// "steamapps" folder is there, the library's entry of that name in any
// letter case is taken. On Windows, always "steamapps".
std::string steamapps_folder(std::string_view library, const PathRules& rules);

// A Steam folder's libraries: the folder itself, then those of its
// steamapps/libraryfolders.vdf (only itself when the list is absent or
// malformed).
std::vector<std::string> steam_libraries(const std::string& steam_folder, const PathRules& rules);

}  // namespace installer
