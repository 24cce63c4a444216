/*
 * Checks how open_link turns a link's kind into an address and passes it to the shell. Normally
 * the address comes from the "links" table in package.json, except for "steam", which has a fixed
 * one; in preview it comes from the caller. The fixture's package() writes the file, open() makes
 * the call, and shell records what was opened. Each refusal must leave that record untouched.
 */
#include "kernel/open_link.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/files.h"
#include "platform/shell_open.h"
#include "support/recording_shell.h"
#include "support/test_folder.h"

namespace installer {
namespace {

using installer::test_support::RecordingShell;
using installer::test_support::TestFolder;
using platform::path_text;

class OpenLink : public ::testing::Test {
 protected:
  TestFolder assets{"open-link"};
  Session session;
  RecordingShell shell;

  void SetUp() override { session.options.assets_folder = path_text(assets.path()); }
  // Replaces the earlier file whole. Binary mode keeps "\n" as one byte on Windows, so the file
  // holds exactly the text given.
  void package(std::string_view text) { std::ofstream(assets.path() / "package.json", std::ios::binary) << text; }
  CommandAnswer open(std::string_view kind, std::optional<std::string> url = std::nullopt) {
    return open_link(session, kind, url, shell.services());
  }
};

TEST_F(OpenLink, LinkTableDecidesWhatOpens) {
  package(R"({"links": {
    "site": "https://site.example/",
    "telegram": "http://t.example/x",
    "youtube": "HTTPS://video.example/",
    "boosty": "mailto:author@example.com",
    "boosty_donate": "file:///C:/Windows/System32/calc.exe",
    "donate": 42,
    "steam": "https://not-the-article.example/",
    "newsletter": "https://news.example/",
    "short": "http:/"
  }})");
  struct Case {
    std::string_view kind;
    std::string expected;  // what was opened, or the error text
    bool ok;
  };
  const Case cases[] = {
      {"site", "https://site.example/", true},
      {"telegram", "http://t.example/x", true},
      {"steam", std::string(kSteamRestoreArticle), true},  // never from the package
      {"newsletter", "https://news.example/", true},       // any key of the table
      {"youtube", std::string(kInvalidLink), false},
      {"boosty", std::string(kInvalidLink), false},
      {"boosty_donate", std::string(kInvalidLink), false},
      {"short", std::string(kInvalidLink), false},
      {"donate", std::string(kLinkUnavailable), false},
      {"Site", std::string(kLinkUnavailable), false},  // keys are case-sensitive
      {"unknown", std::string(kLinkUnavailable), false},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so that the check for an empty record speaks of this case alone.
    shell.opened.clear();
    // The address given by the caller must have no effect outside preview, even for a kind that
    // the table lacks.
    const auto answer = open(c.kind, "https://ignored.example/");
    ASSERT_EQ(answer.has_value(), c.ok) << c.kind;
    if (c.ok) {
      EXPECT_TRUE(answer->is_null());
      EXPECT_EQ(shell.opened, std::vector<std::string>{c.expected}) << c.kind;
    } else {
      EXPECT_EQ(answer.error(), c.expected) << c.kind;
      EXPECT_TRUE(shell.opened.empty()) << c.kind;
    }
  }
}

TEST_F(OpenLink, LinksThatAreNotAnObjectHaveNoAddresses) {
  // All five are valid JSON, so the answer is a missing link and not a reading error.
  for (const std::string_view text : {R"({"links": ["https://a.example/"]})", R"({"links": "https://a.example/"})",
                                      R"({"title": "no links"})", "null", R"(["links"])"}) {
    package(text);
    EXPECT_EQ(open("site").error(), kLinkUnavailable) << text;
    EXPECT_TRUE(open("steam").has_value()) << text;
  }
  // One opening of "steam" for each of the five texts; "site" added none.
  EXPECT_EQ(shell.opened.size(), 5u);
}

TEST_F(OpenLink, PackageIsReadAgainOnEveryCall) {
  package(R"({"links": {"site": "https://old.example/"}})");
  ASSERT_TRUE(open("site").has_value());
  package(R"({"links": {"site": "https://new.example/"}})");
  ASSERT_TRUE(open("site").has_value());
  EXPECT_EQ(shell.opened, (std::vector<std::string>{"https://old.example/", "https://new.example/"}));
}

TEST_F(OpenLink, PackageErrorsAreTheReadersTexts) {
  package("{\"links\": \n  oops}");
  // The second line is two spaces and "oops", so the first wrong character stands in column 3.
  EXPECT_TRUE(open("site").error().ends_with(" at line 2 column 3")) << open("site").error();
  EXPECT_TRUE(open("steam").error().ends_with(" at line 2 column 3"));  // read before the kind is looked at
  std::filesystem::remove(assets.path() / "package.json");
  const auto missing = open("site");
  ASSERT_FALSE(missing.has_value());
  // A missing file is reported with the system's own text and error number.
  EXPECT_NE(missing.error().find(" (os error "), std::string::npos) << missing.error();
  EXPECT_TRUE(shell.opened.empty());
}

TEST_F(OpenLink, PreviewOpensOnlyTheGivenAddress) {
  // Without a package.json, outside preview even "steam" would end in a reading error. Here the
  // kind plays no part, so "steam" without an address is unavailable and "anything" with one
  // opens.
  session.options.preview = true;  // no package at all
  EXPECT_EQ(open("site").error(), kLinkUnavailable);
  EXPECT_EQ(open("steam").error(), kLinkUnavailable);
  EXPECT_EQ(open("site", "mailto:x@example.com").error(), kInvalidLink);
  EXPECT_TRUE(open("anything", "https://preview.example/").has_value());
  EXPECT_EQ(shell.opened, std::vector<std::string>{"https://preview.example/"});
}

// A NUL would cut the address short: "https://a\0b.example/" would open
// "https://a".
TEST_F(OpenLink, AnAddressHoldingANulIsRefused) {
  package("{\"links\": {\"site\": \"https://a\\u0000b.example/\"}}");
  // The file holds the JSON escape, not a raw NUL, so the address passes the parser and has to be
  // refused after decoding.
  EXPECT_EQ(open("site").error(), kInvalidLink);
  session.options.preview = true;
  // The length 20 counts the NUL and the text after it, which a plain literal would lose.
  EXPECT_EQ(open("site", std::string("https://a\0b.example/", 20)).error(), kInvalidLink);
  EXPECT_TRUE(shell.opened.empty());
}

TEST_F(OpenLink, HandlerFailureIsReported) {
  package(R"({"links": {"site": "https://site.example/"}})");
  shell.answer = std::unexpected(std::string(platform::kShellOpenFailed));
  // The address itself is valid, so the error can only be the shell's, handed on unchanged.
  EXPECT_EQ(open("site").error(), platform::kShellOpenFailed);
}

}  // namespace
}  // namespace installer
