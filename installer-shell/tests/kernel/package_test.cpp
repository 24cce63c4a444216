/*
 * Checks how the text of a package.json becomes a game record, and what is reported when it does
 * not. Most cases go straight to parse_game_record: a document that parses but breaks a rule of
 * the game section gives the one message kGameRecordMissing, while broken syntax gives a message
 * with its position. The last test starts from a folder, where read_package comes first and
 * game_record is asked of its result, so file errors and record errors arise in separate steps.
 */
#include "kernel/package.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/files.h"
#include "support/test_folder.h"

namespace installer {
namespace {

// One input with its expected result. The last three fields count only when ok is true, so a
// failing row leaves them out; a buildId that is missing is expected as an empty string.
struct RecordCase {
  const char* name;
  std::string package;
  bool ok;
  std::vector<std::string> files{};
  std::string app_id{};
  std::string build_id{};
};

// Repeated keys are the subtle part. A key repeated directly in the game section that counts is
// refused even when both values agree, yet repeats at the top level or deeper inside an ignored
// value pass. Of two game sections the later one counts, so an earlier one with steamAppId twice
// and no validationFiles does no harm.
TEST(GameRecord, ReadsTheGameSectionByItsRules) {
  const std::string missing(kGameRecordMissing);
  // clang-format off
  const std::vector<RecordCase> cases = {
      {"complete", R"({"game":{"validationFiles":["a.exe","data/b.pak"],"steamAppId":"4000","buildId":"12"}})",
       true, {"a.exe", "data/b.pak"}, "4000", "12"},
      {"buildId may be missing", R"({"game":{"validationFiles":[],"steamAppId":""}})", true, {}, "", ""},
      {"other keys ignored", R"({"game":{"validationFiles":["x"],"steamAppId":"1","executable":5,"z":null}})",
       true, {"x"}, "1", ""},
      {"duplicates elsewhere are fine", R"({"title":"a","title":"b","game":{"validationFiles":[],"steamAppId":"","x":{"k":1,"k":2}}})",
       true, {}, "", ""},
      {"later game section counts", R"({"game":{"steamAppId":"1","steamAppId":"1"},"game":{"validationFiles":[],"steamAppId":"2"}})",
       true, {}, "2", ""},
      {"repeated key in later game section", R"({"game":{"validationFiles":[],"steamAppId":"2"},"game":{"validationFiles":[],"steamAppId":"2","steamAppId":"3"}})",
       false},
      {"repeated steamAppId", R"({"game":{"validationFiles":[],"steamAppId":"1","steamAppId":"1"}})", false},
      {"repeated ignored key", R"({"game":{"validationFiles":[],"steamAppId":"1","x":1,"x":1}})", false},
      {"steamAppId null", R"({"game":{"validationFiles":[],"steamAppId":null}})", false},
      {"steamAppId number", R"({"game":{"validationFiles":[],"steamAppId":4000}})", false},
      {"steamAppId missing", R"({"game":{"validationFiles":[]}})", false},
      {"validationFiles missing", R"({"game":{"steamAppId":""}})", false},
      {"validationFiles holds a number", R"({"game":{"validationFiles":["a",1],"steamAppId":""}})", false},
      {"validationFiles a string", R"({"game":{"validationFiles":"a","steamAppId":""}})", false},
      {"buildId null", R"({"game":{"validationFiles":[],"steamAppId":"","buildId":null}})", false},
      {"buildId number", R"({"game":{"validationFiles":[],"steamAppId":"","buildId":7}})", false},
      {"game missing", R"({"title":"x"})", false},
      {"Game in other case", R"({"Game":{"validationFiles":[],"steamAppId":""}})", false},
      {"game an array", R"({"game":[]})", false},
      {"top level null", "null", false},
      {"top level array", R"([{"game":{"validationFiles":[],"steamAppId":""}}])", false},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto record = parse_game_record(c.package);
    if (!c.ok) {
      ASSERT_FALSE(record);
      EXPECT_EQ(record.error(), missing);
      continue;
    }
    ASSERT_TRUE(record) << record.error();
    EXPECT_EQ(record->validation_files, c.files);
    EXPECT_EQ(record->steam_app_id, c.app_id);
    EXPECT_EQ(record->build_id, c.build_id);
  }
}

TEST(GameRecord, SyntaxErrorsCarryTheReadersText) {
  // The three bytes of a UTF-8 byte order mark stand before the brace. They are expected to be
  // refused where they stand, at column 1, not skipped.
  const auto bom = parse_game_record("\xEF\xBB\xBF{\"game\":{}}");
  ASSERT_FALSE(bom);
  EXPECT_NE(bom.error().find("at line 1 column 1"), std::string::npos) << bom.error();

  const auto broken = parse_game_record("{\"game\":\n{\"validationFiles\":[}");
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.error().find("at line 2"), std::string::npos) << broken.error();
}

TEST(GameRecord, ReadsPackageJsonOfTheAssetsFolder) {
  const installer::test_support::TestFolder test_folder("game-record-test");
  const auto& folder = test_folder.path();

  const std::string assets = platform::path_text(folder);
  // The folder exists but package.json is written only further down, so this is the missing file:
  // the flag is set and the text holds the system's error number, without the Russian lead-in.
  const auto unreadable = read_package(assets);
  ASSERT_FALSE(unreadable);
  EXPECT_TRUE(unreadable.error().unreadable);
  EXPECT_NE(unreadable.error().text.find("(os error "), std::string::npos) << unreadable.error().text;
  EXPECT_EQ(unreadable.error().text.find("Не удалось прочитать пакет"), std::string::npos);

  std::ofstream(folder / "package.json") << R"({"game":{"validationFiles":["g.exe"],"steamAppId":"7"}})";
  const auto package = read_package(assets);
  ASSERT_TRUE(package) << package.error().text;
  const auto record = package->game_record();
  ASSERT_TRUE(record) << record.error();
  EXPECT_EQ(record->steam_app_id, "7");
}

}  // namespace
}  // namespace installer
