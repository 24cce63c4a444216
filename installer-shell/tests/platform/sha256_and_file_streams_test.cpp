/*
 * Checks SHA-256 against known digests and against the same bytes fed in pieces, then the file
 * classes that create a new file and read one at an offset. A Sha256 takes its bytes through
 * repeated updates and gives one digest at finish. A NewFile is written and closed before a
 * FileReader opens its path.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/file_streams.h"
#include "platform/files.h"
#include "platform/sha256.h"
#include "support/test_folder.h"

namespace installer::platform {
namespace {

using test_support::TestFolder;

// A failure becomes readable text that no hex digest equals, so a comparison with a known answer
// fails and shows the reason.
std::string hex(const std::expected<payload::Digest, std::string>& digest) {
  return digest ? payload::digest_hex(*digest) : "error: " + digest.error();
}

// The known answers of FIPS 180-4's examples and NIST's test vectors.
TEST(Sha256, GivesTheKnownAnswers) {
  EXPECT_EQ(hex(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // These 56 bytes leave no room for the 9 bytes of marker and length in a 64-byte block, so the
  // padding spills into a second one.
  EXPECT_EQ(hex(sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // A million bytes are exactly 15,625 blocks, so the padding fills a block of its own.
  EXPECT_EQ(hex(sha256(std::string(1000000, 'a'))), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, PiecesHashAsTheWhole) {
  std::string bytes;
  // Adding i / 7 keeps the bytes from repeating every 256.
  for (int i = 0; i < 100000; ++i) bytes.push_back(static_cast<char>(i * 31 + i / 7));
  Sha256 hash;
  // 977 is 15 blocks and 17 bytes, so the pieces end at shifting places within a block. The last
  // is cut to the 346 bytes left.
  for (std::size_t at = 0; at < bytes.size(); at += 977) hash.update(std::string_view(bytes).substr(at, 977));
  EXPECT_EQ(hex(hash.finish()), hex(sha256(bytes)));
  // A finished hash gives no second digest.
  EXPECT_FALSE(hash.finish().has_value());
  // A million "a" in pieces that straddle the 64-byte blocks.
  Sha256 million;
  const std::string piece(1000, 'a');
  // 500 pieces of 997 and 500 of 1,000 make 998,500 bytes; the 1,500 added below complete the
  // million.
  for (int i = 0; i < 1000; ++i) million.update(std::string_view(piece).substr(0, i % 2 == 0 ? 997 : 1000));
  million.update(std::string(1500, 'a'));
  EXPECT_EQ(hex(million.finish()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  // Lengths around the padding's edge.
  for (const std::size_t size : {55, 56, 63, 64, 65}) {
    // 55 bytes plus the 9 of padding just fill one block; from 56 on another is needed.
    Sha256 split;
    const std::string same(size, 'x');
    split.update(std::string_view(same).substr(0, size / 2));
    split.update(std::string_view(same).substr(size / 2));
    EXPECT_EQ(hex(split.finish()), hex(sha256(same))) << size;
  }
}

TEST(FileStreams, ReadWhatWasWrittenAtAnyOffset) {
  TestFolder folder("file-streams");
  const auto path = folder.path() / "data";
  auto file = NewFile::create(path, NewFileAccess::owner_data);
  ASSERT_TRUE(file.has_value()) << file.error().text;
  ASSERT_TRUE(file->write("hello, ").has_value());
  ASSERT_TRUE(file->write("world").has_value());
  // Closing can fail as well, so its result is checked before the file is read.
  ASSERT_TRUE(file->close().has_value());
  auto reader = FileReader::open(path);
  ASSERT_TRUE(reader.has_value()) << reader.error();
  // "hello, " is 7 bytes and "world" 5, so "world" starts at 7. Reading 5 bytes at 8 would end at
  // 13, one past the end.
  EXPECT_EQ(reader->size(), 12U);
  EXPECT_EQ(reader->read_at(7, 5), "world");
  EXPECT_EQ(reader->read_at(0, 0), "");
  // Bytes past the end are an error, never a short read.
  EXPECT_FALSE(reader->read_at(8, 5).has_value());
  // A folder cannot be opened as a file.
  EXPECT_FALSE(FileReader::open(folder.path()).has_value());
}

TEST(FileStreams, ANewFileIsNeverAnExistingOne) {
  TestFolder folder("file-streams");
  const auto existing = folder.path() / "existing";
  ASSERT_TRUE(write_file(existing, "keep").has_value());
  EXPECT_FALSE(NewFile::create(existing, NewFileAccess::owner_data).has_value());
  // The refusal must also leave the old content alone, neither emptied nor replaced.
  EXPECT_EQ(read_file(existing), "keep");
#ifndef _WIN32
  // Nor a link in its place, even one to nothing.
  const auto target = folder.path() / "target";
  // The target is never made, so an existence check that follows links would find the place free,
  // and a plain create would write through the link.
  std::filesystem::create_symlink(target, folder.path() / "link");
  EXPECT_FALSE(NewFile::create(folder.path() / "link", NewFileAccess::owner_data).has_value());
  EXPECT_FALSE(std::filesystem::exists(target));
#endif
}

}  // namespace
}  // namespace installer::platform
