#include "text/web_address.h"

#include <gtest/gtest.h>

#include <string_view>

namespace installer {
namespace {

TEST(WebPrefix, OnlyLowerCaseHttpAndHttpsStarts) {
  struct Case {
    std::string_view address;
    bool passes;
  };
  const Case cases[] = {
      {"https://example.com/", true},
      {"http://example.com/", true},
      {"https://", true},
      {"http://", true},  // exactly seven bytes
      {"http:/", false},  // six bytes
      {"https:/", false},
      {"", false},
      {"HTTPS://example.com/", false},
      {"Http://example.com/", false},
      {"mailto:someone@example.com", false},
      {"file:///etc/passwd", false},
      {"steam://run/42", false},
      {" https://example.com/", false},
      {"javascript:alert(1)", false},
  };
  for (const auto& [address, passes] : cases) EXPECT_EQ(is_web_address(address), passes) << address;
}

}  // namespace
}  // namespace installer
