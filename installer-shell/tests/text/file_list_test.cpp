// The reader of a translation's list of files with their SHA-256.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "text/file_list.h"

namespace installer {
namespace {

// Both separators of sha256sum are accepted, two spaces and a space with an asterisk. CR LF
// endings and blank lines do no harm, and a digest in capitals comes back in small letters.
TEST(FileList, ReadsTheLinesSha256sumWrites) {
  const std::string digest(64, 'a');
  const auto files =
      parse_file_list(digest + "  common/data/ui.txt\r\n\n" + std::string(64, 'B') + " *feminine/data/диалоги.txt\n");
  ASSERT_TRUE(files) << files.error();
  EXPECT_EQ(*files, (std::vector<ListedFile>{{digest, "common/data/ui.txt"},
                                             {std::string(64, 'b'), "feminine/data/диалоги.txt"}}));
  // Empty text is an empty list, not an error.
  EXPECT_TRUE(parse_file_list("")->empty());
}

TEST(FileList, MalformedLinesAreNamed) {
  // A well-formed digest, so that rows using it with two spaces and a path fail for their path
  // alone.
  const std::string digest(64, '0');
  const std::vector<std::pair<std::string, std::string>> cases{
      {"abc  common/a.txt", "строка 1: ожидается SHA-256"},
      {std::string(63, '0') + "g  common/a.txt", "строка 1: ожидается SHA-256"},
      {digest + " common/a.txt", "строка 1: ожидается SHA-256"},
      {digest + "  ", "строка 1: ожидается SHA-256"},
      {"\n" + digest + "  /etc/passwd", "строка 2: путь «/etc/passwd»"},
      {digest + "  common/../../game.exe", "строка 1: путь «common/../../game.exe»"},
      {digest + "  common\\a.txt", "строка 1: путь «common\\a.txt»"},
      {digest + "  C:/a.txt", "строка 1: путь «C:/a.txt»"},
      {digest + "  common//a.txt", "строка 1: путь «common//a.txt»"},
      {digest + "  common/a.txt\n" + digest + "  common/a.txt", "строка 2: файл «common/a.txt» указан второй раз"},
  };
  for (const auto& [text, start] : cases) {
    const auto files = parse_file_list(text);
    ASSERT_FALSE(files) << text;
    // Only the start of the message is compared; what follows it may change freely.
    EXPECT_TRUE(files.error().starts_with(start)) << files.error();
  }
}

}  // namespace
}  // namespace installer
