// The JSON reader's limits and positions: every JSON the shell reads goes
// through parse_json, so a document nested too deeply is refused here
// before any value tree is copied or written out.
#include "main/json.h"

#include <gtest/gtest.h>

#include <string>

#include "discovery/game_record.h"
#include "discovery/store_discovery.h"
#include "main/page_bridge.h"

namespace installer {
namespace {

std::string nested_arrays(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

struct DepthCase {
  std::string document;
  const char* error;  // nullptr when the document is accepted
};

TEST(JsonReader, RefusesNestingBeyondTheLimitAtTheBracketTooMany) {
  const std::string deep_object = [] {
    std::string text;
    for (std::size_t i = 0; i < kMaxJsonDepth; ++i) text += "{\"a\":";
    text += "1";
    for (std::size_t i = 0; i < kMaxJsonDepth; ++i) text += "}";
    return text;
  }();
  const DepthCase table[] = {
      {nested_arrays(kMaxJsonDepth), nullptr},
      {deep_object, nullptr},
      {nested_arrays(kMaxJsonDepth + 1), "nesting deeper than 128 levels at line 1 column 129"},
      {nested_arrays(100000), "nesting deeper than 128 levels at line 1 column 129"},
      // The top-level object is level 1; the 128th bracket on line 2 opens level 129.
      {"{\n \"a\": " + std::string(200, '['), "nesting deeper than 128 levels at line 2 column 134"},
      // Brackets inside strings, escaped quotes included, are text.
      {"[\"\\\"" + std::string(300, '[') + "\", \"" + std::string(300, '{') + "\"]", nullptr},
      {"[\"\\\\\"," + std::string(200, '['), "nesting deeper than 128 levels at line 1 column 134"},
      // An error before the limit is reached is the one reported.
      {"[1 2" + std::string(200, '['), "syntax error while parsing array - unexpected number literal; expected ']'"
                                       " at line 1 column 4"},
  };
  for (const DepthCase& c : table) {
    const auto parsed = parse_json(c.document);
    if (c.error == nullptr) {
      EXPECT_TRUE(parsed) << c.document.substr(0, 40) << ": " << parsed.error();
    } else {
      ASSERT_FALSE(parsed) << c.document.substr(0, 40);
      EXPECT_EQ(parsed.error(), c.error);
    }
  }
}

TEST(JsonReader, DeepDocumentsAreRefusedByEveryReaderOnTop) {
  const std::string deep = "{\"game\": " + nested_arrays(100000) + "}";
  const auto record = parse_game_record(deep);
  ASSERT_FALSE(record);
  EXPECT_EQ(record.error(), "nesting deeper than 128 levels at line 1 column 137");
  EXPECT_FALSE(parse_store_json(deep));
  const auto message = parse_bridge_message(R"({"kind":"invoke","id":1,"command":"package_info","args":)" + deep + "}");
  ASSERT_TRUE(std::holds_alternative<BadMessage>(message));
  EXPECT_TRUE(std::get<BadMessage>(message).reason.starts_with("nesting deeper than 128 levels"));
}

TEST(JsonReader, AcceptedDocumentsAtTheLimitWriteOutAgain) {
  const auto parsed = parse_json(nested_arrays(kMaxJsonDepth));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->dump(), nested_arrays(kMaxJsonDepth));
}

}  // namespace
}  // namespace installer
