// SHA-256 against the standard's test vectors, fed whole and in pieces,
// and the reader of a translation's list of files with their SHA-256.
#include <gtest/gtest.h>

#include <string>

#include "text/sha256.h"

namespace installer {
namespace {

TEST(Sha256, MatchesTheStandardsVectors) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // These 56 bytes leave no room for the padding byte and the 8-byte length in one 64-byte block,
  // so the digest needs a second block.
  EXPECT_EQ(sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // A million "a" in pieces that straddle the 64-byte blocks.
  Sha256 hash;
  const std::string piece(1000, 'a');
  // Even rounds feed 997 bytes and odd ones 1000: 500 * 997 + 500 * 1000 = 998500, and the 1500
  // below complete the million.
  for (int i = 0; i < 1000; ++i) hash.update(std::string_view(piece).substr(0, i % 2 == 0 ? 997 : 1000));
  hash.update(std::string(1500, 'a'));
  EXPECT_EQ(hash.hex(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  // Lengths around the padding's edge.
  for (const std::size_t size : {55, 56, 63, 64, 65}) {
    Sha256 split;
    const std::string bytes(size, 'x');
    // At 55 bytes the padding byte and the length just fill one block; at 56 they spill into a
    // second. The two halves must give the same digest as a single call.
    split.update(std::string_view(bytes).substr(0, size / 2));
    split.update(std::string_view(bytes).substr(size / 2));
    EXPECT_EQ(split.hex(), sha256_hex(bytes)) << size;
  }
}

TEST(FileList, ReadsTheLinesSha256sumWrites) {
  const std::string digest(64, 'a');
  // The input covers a CRLF ending, an empty line that is skipped, the asterisk sha256sum puts
  // before a binary file's name, and an upper-case digest that comes back in lower case.
  const auto files =
      parse_file_list(digest + "  common/data/ui.txt\r\n\n" + std::string(64, 'B') + " *feminine/data/диалоги.txt\n");
  ASSERT_TRUE(files) << files.error();
  EXPECT_EQ(*files, (std::vector<ListedFile>{{digest, "common/data/ui.txt"},
                                             {std::string(64, 'b'), "feminine/data/диалоги.txt"}}));
  EXPECT_TRUE(parse_file_list("")->empty());
}

TEST(FileList, MalformedLinesAreNamed) {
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
    EXPECT_TRUE(files.error().starts_with(start)) << files.error();
  }
}

}  // namespace
}  // namespace installer
