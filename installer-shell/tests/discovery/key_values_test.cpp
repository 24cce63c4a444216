/*
 * Checks the key-value parser and the file readers on top of it by feeding them small hand-made
 * texts and real store files. The table-driven tests pass bytes to parse_key_values and compare
 * either mere acceptance or the sorted entries that come out. Lookups go through find_key, which
 * hands back a pointer to a node of the parsed document, so each document stays in a local
 * variable while its nodes are used. Real files come from a folder named in the environment or
 * through the testing helpers, while the manifest tests write their own files to a scratch folder.
 */
#include "kernel/key_values.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/files.h"
#include "real_store_files.h"
#include "support/test_folder.h"

namespace installer {
namespace {

// A count of zero or less gives an empty text, which nested relies on for a single level.
std::string repeat(std::string_view text, int times) {
  std::string out;
  for (int k = 0; k < times; ++k) out += text;
  return out;
}

// Builds exactly `levels` open tables: levels - 1 wrappers, each a brace and a key, around one
// innermost table. For 2 the result is "k"{"k"{"v" "x"}}, so nested(16) and nested(17) sit on
// either side of the depth limit.
std::string nested(int levels) {
  return "\"k\"" + repeat("{\"k\"", levels - 1) + "{\"v\" \"x\"}" + repeat("}", levels - 1);
}

// The bytes are a std::string rather than a C string so that a case can hold a NUL.
struct ParseCase {
  const char* name;
  std::string bytes;
  bool ok;
};

// A refusal is total: one bad byte anywhere makes the whole parse return nothing, even when
// complete pairs came before it. Only acceptance is compared here; the values are checked by the
// tests below.
TEST(KeyValues, AcceptsOrRefusesWholeFiles) {
  // Byte-order marks count as blanks only before the first content, and two in a row are fine
  // there. White space follows Unicode, so U+0085 and U+3000 separate while U+200B does not. E0 80
  // A0 is U+0020 spelt in three bytes and F4 90 80 80 would be U+110000, so both are refused as
  // UTF-8. The NUL case gives its length, 7 visible bytes plus 1, because the text would otherwise
  // end before the NUL.
  const std::vector<ParseCase> cases = {
      {"empty file", "", true},
      {"only marks, blanks and comments", "\xEF\xBB\xBF\xEF\xBB\xBF \t\r\n// note\n  // last", true},
      {"pairs touching", "\"a\"\"b\"\"c\"{\"d\"\"e\"}", true},
      {"comment on last line without line feed", "\"a\" \"b\" // end", true},
      {"unicode white space separates", "\"a\"\xC2\x85\"b\"\xE3\x80\x80\"c\"\xE2\x80\xAF\"d\"\xC2\xA0", true},
      {"braces and slashes inside quotes", "\"a\" \"{ } // \n x\"", true},
      {"sixteen nested levels", nested(16), true},
      {"seventeen nested levels", nested(17), false},
      {"byte-order mark after content", "\"a\" \"b\" \xEF\xBB\xBF", false},
      {"zero width space is not white space", "\"a\"\xE2\x80\x8B\"b\"", false},
      {"invalid utf-8 inside quotes", "\"a\" \"\xC3\x28\"", false},
      {"overlong utf-8", "\"a\" \"\xC0\xAF\"", false},
      {"encoded surrogate", "\"a\" \"\xED\xA0\x80\"", false},
      {"unterminated quote", "\"a\" \"b", false},
      {"input ends after a backslash", "\"a\" \"b\\", false},
      {"single slash then space", "\"a\" \"b\" / comment", false},
      {"slash at the very end", "\"a\" \"b\" /", false},
      {"unquoted key", "\"a\" \"b\"\nc \"d\"", false},
      {"unquoted value", "\"a\" b", false},
      {"conditional suffix", "\"a\" \"b\" [$WIN32]", false},
      {"directive line", "#base \"x.vdf\"\n\"a\" \"b\"", false},
      {"closing brace first", "} \"a\" \"b\"", false},
      {"closing brace at top level later", "\"a\" \"b\" }", false},
      {"missing closing brace", "\"a\" { \"b\" \"c\"", false},
      {"table in key position", "{ \"a\" \"b\" }", false},
      {"key without value at end", "\"a\" \"b\" \"c\"", false},
      {"key without value before brace", "\"t\" { \"a\" }", false},
      {"nul byte outside quotes", std::string("\"a\" \"b\"\0", 8), false},
      // UTF-8 is checked in every part of the file, escapes and comments too.
      {"four-byte scalar in quotes and escaped", "\"a\" \"\xF0\x9F\x8E\xAE\\\xF0\x9F\x8E\xAE\"", true},
      {"cyrillic in a comment", "// \xD0\x91\xD0\xB8\n\"a\" \"b\"", true},
      {"invalid utf-8 in a comment", "// \xC3\x28\n\"a\" \"b\"", false},
      {"invalid utf-8 after a backslash", "\"a\" \"\\\xFF\"", false},
      {"invalid utf-8 after an escape", "\"a\" \"\\\"\xC3\"", false},
      {"above U+10FFFF", "\"a\" \"\xF4\x90\x80\x80\"", false},
      {"lead byte F5", "\"a\" \"\xF5\x80\x80\x80\"", false},
      {"sequence cut by the end", "\"a\" \"b\" \xE3\x80", false},
      {"lone continuation byte outside quotes", "\"a\" \"b\" \x80", false},
      {"overlong white space", "\"a\"\xE0\x80\xA0\"b\"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_key_values(c.bytes).has_value(), c.ok);
  }
}

TEST(KeyValues, EscapesCollapseOnlyForQuoteAndBackslash) {
  const auto doc = parse_key_values(R"("path" "D:\\Games" "q" "say \"hi\"" "n" "a\nb" "t" "\t\x" "end" "\\\\")");
  ASSERT_TRUE(doc);
  // Listed in key order, not in file order: the top level is sorted just as nested tables are, so
  // "end" comes first although the text has it last.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"end", R"(\\)"}, {"n", R"(a\nb)"}, {"path", R"(D:\Games)"}, {"q", R"(say "hi")"}, {"t", R"(\t\x)"}};
  // This has to stop the test on a mismatch, because the loop indexes the parsed entries by the
  // expected count.
  ASSERT_EQ(doc->entries().size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(doc->entries()[k].key, expected[k].first);
    ASSERT_TRUE(doc->entries()[k].value.is_text());
    EXPECT_EQ(*doc->entries()[k].value.text(), expected[k].second);
  }
}

// Eight pairs leave six entries. Digits (0x31, 0x32) sort before capitals (0x41), those before
// small letters (0x61), and UTF-8 lead bytes such as 0xC3 come last, which needs bytes compared as
// unsigned. Keys that differ only in case are separate entries.
TEST(KeyValues, TablesAreSortedByKeyBytesAndTheLastDuplicateWins) {
  const auto doc = parse_key_values(
      "\"t\" {\n"
      "  \"2\" \"second\"  \"10\" \"tenth\"  \"appstate\" \"lower\"  \"AppState\" \"upper\"\n"
      "  \"\" \"empty\"  \"\xC3\xA9\" \"e-acute\"  \"2\" \"second again\"  \"10\" { \"nested\" \"1\" }\n"
      "}");
  ASSERT_TRUE(doc);
  const KeyValueNode* table = find_key(*doc, "t");
  ASSERT_TRUE(table && table->is_table());
  std::vector<std::string> keys;
  for (const auto& entry : table->entries()) keys.push_back(entry.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"", "10", "2", "AppState", "appstate", "\xC3\xA9"}));
  EXPECT_EQ(*find_key(*table, "2")->text(), "second again");
  // The later duplicate replaces the earlier one whole, even when a text gives way to a table.
  EXPECT_TRUE(find_key(*table, "10")->is_table());
}

// Tables of every size follow the same order and keep the last duplicate,
// also where keys share their first eight bytes, where one key is another
// followed by a NUL, and where keys differ only in letter case.
TEST(KeyValues, TablesOfAnySizeAreSortedByKeyBytes) {
  for (const int size : {2, 24, 25, 300}) {
    SCOPED_TRACE(size);
    std::map<std::string, std::string> expected;  // orders keys by their unsigned bytes
    std::string bytes = "\"t\" {\n";
    for (int k = 0; k < size; ++k) {
      // The modulus is about half the size, so numbers repeat in the larger tables. At size 300 it
      // is 151, and k = 22 and k = 173 both give 59 with no prefix added, so the key "59" must end
      // with the value "v173".
      std::string key = std::to_string((k * 37) % (size / 2 + 1));
      if (k % 3 == 0) key = "SharedPrefix" + key;
      // A NUL has to be added as a one-character string, since appending the literal "\0" would
      // add nothing. Inside quotes the parser takes a NUL as an ordinary byte, unlike between
      // tokens.
      if (k % 4 == 0) key += std::string(1, '\0');
      if (k % 5 == 0) key = "Key" + key;
      if (k % 7 == 0) key = "key" + key;
      const std::string value = "v" + std::to_string(k);
      // Assignment overwrites an earlier value, which mirrors the last-duplicate rule; insert or
      // emplace would keep the first value and make the expectation wrong.
      expected[key] = value;
      bytes += "\"" + key + "\" \"" + value + "\"\n";
    }
    bytes += "}";
    const auto doc = parse_key_values(bytes);
    ASSERT_TRUE(doc);
    std::vector<std::pair<std::string, std::string>> entries;
    for (const KeyValueEntry& entry : find_key(*doc, "t")->entries())
      entries.emplace_back(entry.key, *entry.value.text());
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>(expected.begin(), expected.end())));
  }
}

// When several keys match apart from case, the first in byte order is returned. Capitals sort
// first, so even a lookup spelt exactly "appstate" gets the value of "AppState". É and é are
// different keys because folding stops at ASCII, and a trailing blank in the key is not trimmed.
TEST(KeyValues, FindKeyFoldsOnlyAsciiLetters) {
  const auto doc = parse_key_values(
      "\"APPID\" \"7\" \"b\" \"Upper\" \"\xC3\x89t\xC3\xA9\" \"accent\" \"AppState\" \"first\" \"appstate\" "
      "\"second\"");
  ASSERT_TRUE(doc);
  struct LookupCase {
    const char* key;
    const char* found;  // nullptr: not found
  };
  const std::vector<LookupCase> cases = {
      {"appid", "7"},
      {"AppId", "7"},
      {"B", "Upper"},
      {"appstate", "first"},
      {"APPSTATE", "first"},
      {"\xC3\x89t\xC3\xA9", "accent"},
      {"\xC3\xA9t\xC3\xA9", nullptr},
      {"appid ", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const KeyValueNode* node = find_key(*doc, c.key);
    if (c.found == nullptr) {
      EXPECT_EQ(node, nullptr);
    } else {
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(*node->text(), c.found);  // values keep their case
    }
  }
  EXPECT_EQ(find_key(*find_key(*doc, "b"), "x"), nullptr);  // a text has no keys
}

// The fixtures' folder comes from the test list's environment.
std::filesystem::path fixture(std::string_view relative) {
  const char* folder = std::getenv("INSTALLER_DISCOVERY_FIXTURES");
  // Only records the failure and goes on, so the next line still needs its own guard against
  // building a path from null.
  EXPECT_NE(folder, nullptr) << "INSTALLER_DISCOVERY_FIXTURES is not set";
  return std::filesystem::path(folder != nullptr ? folder : "INSTALLER_DISCOVERY_FIXTURES unset") / relative;
}

// Tells whether each whole file is accepted; the reason for a refusal is not compared.
TEST(KeyValues, RealFilesFromOtherParsersTestData) {
  struct FixtureCase {
    const char* file;
    bool ok;
  };
  const std::vector<FixtureCase> cases = {
      {"steamlocate/appmanifest_230410.acf", true},
      {"steamlocate/appmanifest_2519830.acf", true},
      {"steamlocate/appmanifest_4000.acf", true},
      {"steamlocate/appmanifest_599140.acf", true},
      {"steamlocate/libraryfolder.vdf", true},
      {"valvefilevdf/DST_Manifest.acf", false},
      {"valvefilevdf/broken_file.acf", false},
      {"valvefilevdf/issue14.vdf", false},
      {"valvefilevdf/crash-1", false},
      {"valvefilevdf/crash-2", false},
      {"valvefilevdf/crash-3", false},
      {"valvefilevdf/timeout-1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(read_key_value_file(platform::path_text(fixture(c.file))).has_value(), c.ok);
  }
  const auto manifest = read_key_value_file(platform::path_text(fixture("steamlocate/appmanifest_4000.acf")));
  ASSERT_TRUE(manifest);
  // Both keys are asked for in another letter case than Steam's usual spelling, so this also
  // covers folding on a real file.
  EXPECT_EQ(*find_key(*find_key(*manifest, "appstate"), "INSTALLDIR")->text(), "GarrysMod");
}

// Compares whole name lists, so a file added without a table row fails, and so does a row whose
// file is gone. The rows have to stand in the order in which real_store_file_names returns the
// names.
TEST(KeyValues, RealFilesAreAllInTheTables) {
  std::vector<std::string> lists;
  std::vector<std::string> manifests;
  for (const auto& row : testing::kRealLibraryLists) lists.emplace_back(row.file);
  for (const auto& row : testing::kRealManifests) manifests.emplace_back(row.file);
  EXPECT_EQ(testing::real_store_file_names("libraryfolders"), lists);
  EXPECT_EQ(testing::real_store_file_names("manifests"), manifests);
}

TEST(KeyValues, RealLibraryListsReadAsSteamWroteThem) {
  for (const auto& row : testing::kRealLibraryLists) {
    SCOPED_TRACE(row.file);
    const auto document = parse_key_values(testing::read_real_store_file(std::string("libraryfolders/") + row.file));
    ASSERT_TRUE(document);
    ASSERT_EQ(document->entries().size(), 1u);
    // The stored key keeps the file's own spelling, which the row records, while the lookup after
    // it works for either letter case.
    EXPECT_EQ(document->entries()[0].key, row.list_key);
    const KeyValueNode* list = find_key(*document, "libraryfolders");
    ASSERT_TRUE(list && list->is_table());
    std::vector<std::pair<std::string, std::string>> entries;
    for (const KeyValueEntry& entry : list->entries()) {
      // A library entry is either a table with a "path" or the path text itself. Both are reduced
      // to key and path here, and an entry with neither shows up as a marker text instead of
      // crashing the test.
      const KeyValueNode* path = entry.value.is_table() ? find_key(entry.value, "path") : &entry.value;
      entries.emplace_back(entry.key, path && path->text() ? *path->text() : "(no path text)");
    }
    EXPECT_EQ(entries, row.entries);
  }
}

// A row with a null app_id stands for a manifest the parser has to refuse. In the other rows a
// null field means the key is absent.
TEST(KeyValues, RealManifestsReadAsSteamWroteThem) {
  // Returns null for a missing table, a missing key or a value that is a table; EXPECT_STREQ
  // treats two nulls as equal. The pointer belongs to the document and must not outlive it.
  const auto text_of = [](const KeyValueNode* table, const char* key) -> const char* {
    const KeyValueNode* node = table ? find_key(*table, key) : nullptr;
    return node && node->text() ? node->text()->c_str() : nullptr;
  };
  for (const auto& row : testing::kRealManifests) {
    SCOPED_TRACE(row.file);
    const auto document = parse_key_values(testing::read_real_store_file(std::string("manifests/") + row.file));
    ASSERT_EQ(document.has_value(), row.app_id != nullptr);
    if (!document) continue;
    const KeyValueNode* app_state = find_key(*document, "AppState");
    ASSERT_TRUE(app_state && app_state->is_table());
    EXPECT_STREQ(text_of(app_state, "appid"), row.app_id);
    EXPECT_STREQ(text_of(app_state, "installdir"), row.install_dir);
    EXPECT_STREQ(text_of(app_state, "buildid"), row.build_id);
  }
}

// An absent file gives the same empty result as a refused one, so callers can't tell the two apart
// by the value.
TEST(KeyValues, MissingFileReadsAsAbsent) {
  EXPECT_FALSE(read_key_value_file(platform::path_text(fixture("no-such-file.vdf"))));
}

// Gives each test its own scratch folder with manifests written byte for byte.
class AppManifest : public ::testing::Test {
 protected:
  void write(const std::string& name, const std::string& bytes) {
    // The stream is a temporary, closed at the end of the statement, so the bytes are on disk
    // before a test reads them.
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }
  std::string folder() const { return platform::path_text(folder_); }

  test_support::TestFolder scratch_{"kv-manifest"};
  // Bound to scratch_ during construction, so scratch_ has to stay declared before it.
  const std::filesystem::path& folder_ = scratch_.path();
};

// The id inside the file must equal the requested one as text, so "009" does not serve for "9"
// while "007" serves for "007". The files for "" and "a1" do match their names, which shows that
// the requested id itself is refused unless it consists of digits.
TEST_F(AppManifest, BelongsToTheAppOnlyWithTheExactId) {
  write("appmanifest_7.acf", R"("AppState" { "appid" "7" "installdir" "Seven" })");
  write("appmanifest_8.acf", R"("AppState" { "appid" "8 " })");
  write("appmanifest_9.acf", R"("AppState" { "appid" "009" })");
  write("appmanifest_10.acf", R"("appstate" { "APPID" "10" })");
  write("appmanifest_11.acf", R"("AppState" { "appid" { "v" "11" } })");
  write("appmanifest_12.acf", R"("AppState" { "appid" "12" } oops)");
  write("appmanifest_007.acf", R"("AppState" { "appid" "007" })");
  write("appmanifest_.acf", R"("AppState" { "appid" "" })");
  write("appmanifest_a1.acf", R"("AppState" { "appid" "a1" })");

  struct ManifestCase {
    const char* id;
    bool found;
  };
  const std::vector<ManifestCase> cases = {
      {"7", true},   {"8", false}, {"9", false},  {"10", true},  {"11", false}, {"12", false},
      {"007", true}, {"", false},  {"a1", false}, {"13", false}, {"7 ", false}, {"+7", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(read_app_manifest(folder(), c.id).has_value(), c.found);
  }
  const auto seven = read_app_manifest(folder(), "7");
  ASSERT_TRUE(seven);
  EXPECT_EQ(*find_key(*find_key(*seven, "AppState"), "installdir")->text(), "Seven");
}

}  // namespace
}  // namespace installer
