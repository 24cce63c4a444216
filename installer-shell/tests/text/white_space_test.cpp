#include "text/white_space.h"

#include <gtest/gtest.h>

namespace installer {
namespace {

TEST(WhiteSpace, TrimsTheUnicodeWhiteSpaceSetFromBothEnds) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"   ", ""},
      {"", ""},
      {" \t/games/x \r\n", "/games/x"},
      {"\xC2\xA0/x\xE3\x80\x80", "/x"},      // no-break space, ideographic space
      {"\xE2\x80\x8B/x", "\xE2\x80\x8B/x"},  // zero width space is not white space
      {"\xEF\xBB\xBF/x", "\xEF\xBB\xBF/x"},  // nor is a byte-order mark
      {"/a b/ c ", "/a b/ c"},
      {"\xE2\x80\xA8\xC2\x85/\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B", "/\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B"},
  };
  for (const auto& [input, trimmed] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(trim_white_space(input), trimmed);
  }
}

}  // namespace
}  // namespace installer
