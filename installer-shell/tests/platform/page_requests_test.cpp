/*
 * Checks two steps of answering the installer page's requests: taking the path out of a requested
 * address and writing the headers of the answer. The first test runs through a table of addresses
 * on and off kPageOrigin; the second compares the whole header text with a copy spelled out here.
 * Neither opens a page.
 */
#include "platform/page/page_requests.h"

#include <gtest/gtest.h>

namespace installer::platform {
namespace {

TEST(PageRequests, PathOfAnAddressOnThePageOrigin) {
  struct Case {
    std::string_view address;
    std::optional<std::string> path;
  };
  // Sharing the origin's text as a prefix is not enough: followed by `.example.com` or `:8443` it
  // is another origin and gives nullopt. Query and fragment are cut off, and an address without a
  // path counts as "/".
  const Case cases[] = {
      {"https://lumetra.localhost/installer.html", "/installer.html"},
      {"https://lumetra.localhost/installer.html?preview=1&title=%D0%90", "/installer.html"},
      {"https://lumetra.localhost/assets/a.js#top", "/assets/a.js"},
      {"https://lumetra.localhost", "/"},
      {"https://lumetra.localhost/", "/"},
      {"https://lumetra.localhost/../installer.html", "/../installer.html"},  // not normalised: 404 later
      {"https://lumetra.localhost.example.com/installer.html", std::nullopt},
      {"https://lumetra.localhost:8443/installer.html", std::nullopt},
      {"http://lumetra.localhost/installer.html", std::nullopt},
      {"https://example.com/installer.html", std::nullopt},
      {"file:///C:/installer.html", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(page_path_of(test.address, kPageOrigin), test.path) << test.address;
  }
}

// The policy written out here on its own, so that a loosened one (a source
// added to a directive, a directive dropped or added) fails.
constexpr std::string_view kExpectedHeaders =
    "Content-Type: text/html; charset=utf-8\r\n"
    "Content-Security-Policy: default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
    "connect-src ipc: lumetra://localhost; font-src 'self'\r\n"
    "Cache-Control: no-store";

TEST(PageRequests, EveryAnswerCarriesTypePolicyAndNoCaching) {
  const PageResponse found{200, "text/html; charset=utf-8", "<!doctype html>"};
  EXPECT_EQ(page_response_headers(found), kExpectedHeaders);
  // An empty 404 must carry the very same headers as a 200.
  const PageResponse missing{404, "text/html; charset=utf-8", ""};
  EXPECT_EQ(page_response_headers(missing), kExpectedHeaders);
}

}  // namespace
}  // namespace installer::platform
