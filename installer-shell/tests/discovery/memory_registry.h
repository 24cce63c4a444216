// An in-memory registry behind the platform interface, for tests and
// benchmarks: keys per (root, view), case-insensitive key names, values
// kept as raw bytes with their type, sizes reported as the system does.
#pragma once

#include <cstring>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace installer::testing {

// Key's lookup lets string and expand_string through; a dword or binary value reads just like an
// absent one.
enum class ValueType { string, expand_string, dword, binary };

class MemoryRegistry final : public platform::Registry {
 public:
  struct Value {
    ValueType type;
    // The data exactly as stored, with the terminator counted when the writer put one there.
    std::string bytes;
  };
  struct Node {
    std::map<std::u16string, Value> values;              // value names, exact
    // A list keeps its elements in place as it grows, so a Node& handed out by key() stays valid
    // when siblings are added later.
    std::list<std::pair<std::u16string, Node>> subkeys;  // enumeration order = insertion order
  };

  // Creates the key path (backslash-separated) and returns its node.
  Node& key(platform::RegistryRoot root, platform::RegistryView view, std::u16string_view path) {
    // The root's node is created on first use, and an empty path returns that node itself.
    Node* node = &roots_[{root, effective(root, view)}];
    for (const std::u16string& part : split(path)) {
      // An existing key is reused whatever its ASCII letter case and keeps the spelling it was
      // first created with.
      Node* child = find_child(*node, part);
      if (child == nullptr) {
        node->subkeys.emplace_back(part, Node{});
        child = &node->subkeys.back().second;
      }
      node = child;
    }
    return *node;
  }

  // A REG_SZ value from UTF-16 units, NUL terminator added.
  static void set_text(Node& node, const std::u16string& name, std::u16string_view text) {
    // Copies the units in host byte order without checking them, so unpaired surrogates and inner
    // NULs survive. "ab" becomes 4 bytes, then 6 with the terminator.
    std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    bytes.append(2, '\0');
    node.values[name] = {ValueType::string, std::move(bytes)};
  }
  // Stores the bytes untouched, which allows odd sizes and missing terminators that set_text
  // cannot produce.
  static void set_raw(Node& node, const std::u16string& name, ValueType type, std::string bytes) {
    node.values[name] = {type, std::move(bytes)};
  }

  // Unlike key(), a lookup creates nothing: a missing root or path part gives nullptr. The
  // returned key refers to a node in this registry, so the registry must outlive it.
  std::unique_ptr<platform::RegistryKey> open_key(platform::RegistryRoot root, std::u16string_view path,
                                                  platform::RegistryView view) const override {
    const auto it = roots_.find({root, effective(root, view)});
    if (it == roots_.end()) return nullptr;
    const Node* node = &it->second;
    for (const std::u16string& part : split(path)) {
      node = find_child(*node, part);
      if (node == nullptr) return nullptr;
    }
    return std::make_unique<Key>(*node);
  }

 private:
  class Key final : public platform::RegistryKey {
   public:
    explicit Key(const Node& node) : node_(node) {}
    std::optional<std::uint32_t> string_value_size(std::u16string_view name) const override {
      const Value* value = find(name);
      if (value == nullptr) return std::nullopt;
      return static_cast<std::uint32_t>(value->bytes.size());
    }
    std::optional<std::u16string> string_value(std::u16string_view name, std::uint32_t size) const override {
      const Value* value = find(name);
      // Here size is the room the caller offers in bytes; a smaller value fits, a larger one is
      // refused whole and not cut.
      if (value == nullptr || value->bytes.size() > size) return std::nullopt;
      std::u16string units(size / 2, u'\0');
      std::memcpy(units.data(), value->bytes.data(), value->bytes.size());
      return units;
    }
    std::optional<std::u16string> subkey_name(std::uint32_t index) const override {
      if (index >= node_.subkeys.size()) return std::nullopt;
      // Walks the list from its start, so the cost grows with the index.
      const std::u16string& name = std::next(node_.subkeys.begin(), index)->first;
      if (name.size() >= 256) return std::nullopt;  // does not fit the caller's buffer
      return name;
    }
    // The name is compared as one part; a backslash in it does not lead further down.
    std::unique_ptr<platform::RegistryKey> open_subkey(std::u16string_view name) const override {
      const Node* child = find_child(node_, name);
      return child ? std::make_unique<Key>(*child) : nullptr;
    }

   private:
    const Value* find(std::u16string_view name) const {
      const auto it = node_.values.find(std::u16string(name));
      if (it == node_.values.end()) return nullptr;
      if (it->second.type != ValueType::string && it->second.type != ValueType::expand_string) return nullptr;
      return &it->second;
    }
    // A reference and not a snapshot: values set after opening are visible through the key.
    const Node& node_;
  };

  // Both key() and open_key() pass through here, so a user key written under one view is found
  // under another, while a local_machine key stays in the view it was written to.
  static platform::RegistryView effective(platform::RegistryRoot root, platform::RegistryView view) {
    // The user's hive is shared between the views.
    return root == platform::RegistryRoot::current_user ? platform::RegistryView::default_view : view;
  }
  static std::vector<std::u16string> split(std::u16string_view path) {
    std::vector<std::u16string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
      // A missing separator is clamped to the end of the path, and empty parts are dropped:
      // "a\\b\" with its doubled and trailing separators gives a and b.
      const std::size_t end = std::min(path.find(u'\\', start), path.size());
      if (end > start) parts.emplace_back(path.substr(start, end - start));
      start = end + 1;
    }
    return parts;
  }
  static bool same_name(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    // Folds A to Z and leaves other letters as they are, so non-ASCII names must match exactly.
    const auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    for (std::size_t k = 0; k < a.size(); ++k) {
      if (fold(a[k]) != fold(b[k])) return false;
    }
    return true;
  }
  // N is Node or const Node, so the child returned is as writable as the parent passed in.
  template <typename N>
  static N* find_child(N& node, std::u16string_view name) {
    for (auto& [child_name, child] : node.subkeys) {
      if (same_name(child_name, name)) return &child;
    }
    return nullptr;
  }

  std::map<std::pair<platform::RegistryRoot, platform::RegistryView>, Node> roots_;
};

}  // namespace installer::testing
