/*
 * Checks how package_info builds the page's summary: it reads package.json, sets the shell's own
 * members over the package's, and adds art.webp as a base64 data address. The fixture writes both
 * files into a scratch folder that the session names as its assets folder. Several tests leave one
 * file broken or absent to show which step fails first, since package.json is dealt with before
 * the artwork. The last tests cover the two helpers underneath, the JSON parser's error positions
 * and the base64 encoder.
 */
#include "kernel/package_info.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "kernel/package_files.h"
#include "support/test_folder.h"
#include "text/base64.h"
#include "text/json.h"

namespace installer {
namespace {

namespace fs = std::filesystem;

class PackageFolder : public testing::Test {
 protected:
  // u8string() gives char8_t text, so the cast passes the same UTF-8 bytes on as plain char.
  void SetUp() override { session_.options.assets_folder = reinterpret_cast<const char*>(folder_.u8string().c_str()); }
  void write(const char* name, std::string_view bytes) { std::ofstream(folder_ / name, std::ios::binary) << bytes; }

  test_support::TestFolder scratch_{"package-test"};
  const fs::path folder_ = scratch_.path();
  Session session_;
};

TEST_F(PackageFolder, SummaryIsThePackageWithShellMembersReplaced) {
  write("package.json", R"({"title":"Игра","mode":"package's own","gameRoot":7,"extra":[1,2],"title":"Игра 2"})");
  write("art.webp", "RIFF");
  session_.options.mode = "uninstall";
  session_.options.game_root = "D:\\Games";
  const auto summary = package_info(session_);
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_EQ((*summary)["title"], "Игра 2");  // the later duplicate wins
  EXPECT_EQ((*summary)["mode"], "uninstall");
  EXPECT_EQ((*summary)["gameRoot"], "D:\\Games");
  EXPECT_EQ((*summary)["extra"], Json::parse("[1,2]"));
  // "RIFF" is four bytes: the first three become "UklG", and the last one is padded to "Rg==".
  EXPECT_EQ((*summary)["artwork"], "data:image/webp;base64,UklGRg==");
}

TEST_F(PackageFolder, NullPackageGivesOnlyTheShellMembers) {
  write("package.json", "null");
  write("art.webp", "");
  const auto summary = package_info(session_);
  ASSERT_TRUE(summary) << summary.error();
  // Compared as text, so the order of the members counts too. The session was left at its
  // defaults, which give the mode "install" and an empty game root.
  EXPECT_EQ(summary->dump(), R"({"artwork":"data:image/webp;base64,","mode":"install","gameRoot":""})");
}

TEST_F(PackageFolder, ErrorsComeInStepOrder) {
  // No package.json at all: the read error with its prefix.
  auto missing = package_info(session_);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("Не удалось прочитать пакет: ")) << missing.error();
  EXPECT_TRUE(missing.error().ends_with(" (os error 2)")) << missing.error();

  // A broken package.json is reported even though art.webp is missing too.
  write("package.json", "{\n  \"title\": tru\n}");
  auto broken = package_info(session_);
  ASSERT_FALSE(broken);
  // The second line has 14 characters, so column 15 is the line break found where the "e" of
  // "true" was expected.
  EXPECT_TRUE(broken.error().ends_with(" at line 2 column 15")) << broken.error();

  // A valid package without art.webp: the system text alone.
  write("package.json", "{}");
  auto no_art = package_info(session_);
  ASSERT_FALSE(no_art);
  EXPECT_TRUE(no_art.error().ends_with(" (os error 2)")) << no_art.error();
  // Only errors about package.json carry the prefix.
  EXPECT_FALSE(no_art.error().starts_with("Не удалось")) << no_art.error();
}

// 100,000 nested arrays read fine as a tree, but writing the answer out
// for the page would recurse once per level and overflow the stack.
TEST_F(PackageFolder, DeeplyNestedPackageIsRefusedWithThePosition) {
  write("package.json", "{\"title\": \"x\",\n\"extra\": " + std::string(100000, '[') + std::string(100000, ']') + "}");
  write("art.webp", "RIFF");
  const auto summary = package_info(session_);
  ASSERT_FALSE(summary);
  // The object is level 1 and the first bracket, in column 10, is level 2. Level 129 is therefore
  // the 128th bracket, in column 137.
  EXPECT_EQ(summary.error(), "nesting deeper than 128 levels at line 2 column 137");
}

// Files far bigger than any real package's are refused after a bounded
// read, never taken whole into memory.
TEST_F(PackageFolder, OversizedFilesAreRefusedWithoutReadingThemWhole) {
  // The characters around the value, {"a":" and "}, take 8 bytes, so the file is exactly as long
  // as the limit allows.
  const std::string at_limit = "{\"a\":\"" + std::string(kMaxPackageJsonBytes - 8, 'a') + "\"}";
  write("package.json", at_limit);
  write("art.webp", "");
  // Grows the empty file to the exact limit, which must still be accepted.
  fs::resize_file(folder_ / "art.webp", kMaxArtworkBytes);
  const auto accepted = package_info(session_);
  ASSERT_TRUE(accepted) << accepted.error();
  EXPECT_EQ((*accepted)["a"].get_ref<const std::string&>().size(), kMaxPackageJsonBytes - 8);

  // A space after the object is valid JSON, so nothing but the extra byte can cause the refusal.
  write("package.json", at_limit + " ");
  auto big_package = package_info(session_);
  ASSERT_FALSE(big_package);
  EXPECT_EQ(big_package.error(), "Не удалось прочитать пакет: " + std::string(kPackageJsonTooLarge));

  write("package.json", "{}");
  fs::resize_file(folder_ / "art.webp", kMaxArtworkBytes + 1);
  auto big_artwork = package_info(session_);
  ASSERT_FALSE(big_artwork);
  EXPECT_EQ(big_artwork.error(), kArtworkTooLarge);
#ifndef _WIN32
  // A sparse gigabyte costs the test no disk space.
  fs::resize_file(folder_ / "art.webp", std::uintmax_t{1} << 30);
  big_artwork = package_info(session_);
  ASSERT_FALSE(big_artwork);
  EXPECT_EQ(big_artwork.error(), kArtworkTooLarge);
#endif
}

#ifndef _WIN32
// A package file that is a named pipe or a link to an endless device is
// refused with a system text at once, never waited on or read for ever.
TEST_F(PackageFolder, PipesAndDevicesAreRefusedAtOnce) {
  const auto answered = [&] {
    // Runs on another thread, so that a blocked read becomes a test failure after ten seconds
    // instead of a hang.
    auto pending = std::async(std::launch::async, [&] { return package_info(session_); });
    if (pending.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "package_info blocked";
      for (const char* name : {"package.json", "art.webp"}) {  // lets a blocked read go on
        // Opening and closing the write end gives a reader stuck on the pipe its end of file, so
        // get() below can return. O_NONBLOCK makes the open fail at once when nobody is reading,
        // instead of waiting for a reader.
        const int writer = ::open((folder_ / name).c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
      }
    }
    return pending.get();
  };
  const std::string refused = std::strerror(EINVAL) + std::string(" (os error 22)");

  ASSERT_EQ(::mkfifo((folder_ / "package.json").c_str(), 0600), 0);
  auto summary = answered();
  ASSERT_FALSE(summary);
  EXPECT_EQ(summary.error(), "Не удалось прочитать пакет: " + refused);

  fs::remove(folder_ / "package.json");
  // A good package.json is needed first, or its error would hide the one for the artwork.
  write("package.json", "{}");
  ASSERT_EQ(::mkfifo((folder_ / "art.webp").c_str(), 0600), 0);
  summary = answered();
  ASSERT_FALSE(summary);
  EXPECT_EQ(summary.error(), refused);

  fs::remove(folder_ / "art.webp");
  fs::create_symlink("/dev/zero", folder_ / "art.webp");
  summary = answered();
  ASSERT_FALSE(summary);
  EXPECT_EQ(summary.error(), refused);
}
#endif

TEST_F(PackageFolder, TopLevelThatIsNotAnObjectIsRefusedBeforeTheArtwork) {
  // No art.webp is written here, so a check made after reading the artwork would give a system
  // error instead. A top-level null is missing from the list because it is accepted as an empty
  // package.
  for (const char* document : {"[]", "\"text\"", "12", "true"}) {
    write("package.json", document);
    auto summary = package_info(session_);
    ASSERT_FALSE(summary) << document;
    EXPECT_EQ(summary.error(), kPackageNotObject) << document;
  }
}

struct JsonErrorCase {
  const char* input;
  const char* position;
};

TEST(ParseJson, ErrorsEndWithLineAndColumn) {
  const JsonErrorCase cases[] = {
      {"\xEF\xBB\xBF{}", " at line 1 column 1"},
      {"", " at line 1 column 1"},
      {"{", " at line 1 column 2"},
      {"{\"a\":1,}", " at line 1 column 8"},
      {"{}\n{}", " at line 2 column 1"},
      {"[1,\n 2,\n x]", " at line 3 column 2"},
  };
  // Columns count from 1. When the input ends too early the position is just past its end, so "{"
  // gives column 2. In {"a":1,} the closing brace after the comma is the eighth character. A byte
  // order mark is refused as the first character.
  for (const auto& c : cases) {
    const auto parsed = parse_json(c.input);
    ASSERT_FALSE(parsed) << c.input;
    EXPECT_TRUE(parsed.error().ends_with(c.position)) << c.input << " -> " << parsed.error();
    EXPECT_FALSE(parsed.error().starts_with(" at line")) << "a description comes first";
  }
}

TEST(Base64, PadsToFourCharacters) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("f"), "Zg==");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  EXPECT_EQ(base64_encode("foo"), "Zm9v");
  EXPECT_EQ(base64_encode("foobar"), "Zm9vYmFy");
  // The 24 bits split into 62, 63, 62 and 63, the two values written as "+" and "/", so this pins
  // the standard alphabet and not the URL variant.
  EXPECT_EQ(base64_encode(std::string("\xFB\xFF\xBF", 3)), "+/+/");
}

}  // namespace
}  // namespace installer
