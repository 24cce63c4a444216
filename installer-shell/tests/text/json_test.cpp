// The JSON reader's nesting limit and the position it reports.
#include "text/json.h"

#include <gtest/gtest.h>

#include <string>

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
      // A number beyond a double's range is an error with its place, never an exception.
      {"{\"a\": [1,\n  1e999]}", "number overflow parsing '1e999' at line 2 column 3"},
      {"-2e400", "number overflow parsing '-2e400' at line 1 column 1"},
      // An error before the limit is reached is the one reported.
      {"[1 2" + std::string(200, '['),
       "syntax error while parsing array - unexpected number literal; expected ']'"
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

TEST(JsonReader, AcceptedDocumentsAtTheLimitWriteOutAgain) {
  const auto parsed = parse_json(nested_arrays(kMaxJsonDepth));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->dump(), nested_arrays(kMaxJsonDepth));
}

}  // namespace
}  // namespace installer
