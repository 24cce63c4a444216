// The key-value reader over any bytes: a document only for valid UTF-8, its
// tables sorted by key bytes without repeats, nested at most 16 deep, and
// the same document when read again; the library-list and manifest lookups
// on top never fail on what it returns.
#include <cstdint>

#include "fuzz_check.h"
#include "kernel/key_values.h"
#include "text/unicode.h"

namespace {

using installer::KeyValueEntry;
using installer::KeyValueNode;

void check_table(const KeyValueNode& node, int depth) {
  FUZZ_CHECK(depth <= 16);
  const auto entries = node.entries();
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const KeyValueEntry& entry = entries[k];
    FUZZ_CHECK(installer::is_valid_utf8(entry.key));
    if (k > 0) FUZZ_CHECK(entries[k - 1].key < entry.key);
    // find_key finds this entry or one whose key folds the same and sorts first.
    const KeyValueNode* found = installer::find_key(node, entry.key);
    FUZZ_CHECK(found != nullptr);
    if (const std::string* text = entry.value.text()) {
      FUZZ_CHECK(installer::is_valid_utf8(*text));
    } else {
      check_table(entry.value, depth + 1);
    }
  }
}

bool same(const KeyValueNode& a, const KeyValueNode& b) {
  if (a.is_text() != b.is_text()) return false;
  if (a.is_text()) return *a.text() == *b.text();
  const auto x = a.entries();
  const auto y = b.entries();
  if (x.size() != y.size()) return false;
  for (std::size_t k = 0; k < x.size(); ++k) {
    if (x[k].key != y[k].key || !same(x[k].value, y[k].value)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = installer::fuzz::bytes_of(data, size);
  const auto document = installer::parse_key_values(bytes);
  if (!document) return 0;
  FUZZ_CHECK(installer::is_valid_utf8(bytes));
  FUZZ_CHECK(document->is_table());
  check_table(*document, 0);
  const auto again = installer::parse_key_values(bytes);
  FUZZ_CHECK(again && same(*document, *again));
  // The lookups store discovery makes on a library list and a manifest.
  if (const KeyValueNode* folders = installer::find_key(*document, "libraryfolders")) {
    for (const KeyValueEntry& library : folders->entries()) (void)installer::find_key(library.value, "path");
  }
  if (const KeyValueNode* state = installer::find_key(*document, "AppState")) {
    for (const char* key : {"appid", "installdir", "buildid"}) (void)installer::find_key(*state, key);
  }
  return 0;
}
