/*
 * Feeds the package checker made-up input at three levels: the text of package.json, the bytes of
 * a banner, and a whole folder on disk. Descriptions are edits of one known good sample, banners
 * are built byte by byte from the helpers in the middle, and folders are filled in a scratch
 * directory per test. Each level answers with a list of findings, and the tests hold it to their
 * number, order and place, so that one slip never brings a second finding along. The folder tests
 * also fix the exit status: 0 without findings, 1 with findings, 2 when the folder cannot be read.
 */
#include "main/package_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/sha256.h"
#include "support/test_folder.h"
#include "text/json.h"
#include "text/payload_format.h"

namespace installer {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// Binary mode keeps line ends as they are on disk, so lines, columns and digests refer to the real
// bytes. A file that cannot be opened gives an empty string, which then fails in the JSON parser
// of the caller.
std::string read_text(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// The SHA-256 of `bytes` as the lists write it: 64 lower-case hex digits.
std::string sha256_hex(std::string_view bytes) { return payload::digest_hex(platform::sha256(bytes).value()); }

std::string sample_json() { return read_text(fs::path(SAMPLE_PACKAGE) / "package.json"); }

// The text of one case of the shared table: a whole text, or the sample
// with members set and removed.
std::string case_text(const Json& entry) {
  // A whole text wins over edits. It is the only way to write a case that is not valid JSON, since
  // an edited tree always dumps as valid JSON.
  if (entry.contains("text")) return entry["text"].get<std::string>();
  Json package = Json::parse(sample_json());
  if (entry.contains("set")) {
    // Indexing by a JSON pointer creates a member that is not there yet, so "set" can add members
    // as well as replace them.
    for (const auto& [pointer, value] : entry["set"].items()) package[Json::json_pointer(pointer)] = value;
  }
  if (entry.contains("remove")) {
    for (const auto& pointer : entry["remove"]) {
      // The last step is split off because erasing is done on the container: "/game/executable"
      // erases "executable" from "/game". The key is text, so the place must be a member of an
      // object; an array would throw.
      const Json::json_pointer place(pointer.get<std::string>());
      package[place.parent_pointer()].erase(place.back());
    }
  }
  return package.dump(2);
}

// Keeps the order and the repeats of the findings, so a caller can compare the sequence and not
// just the set.
std::vector<std::string> pointers(const std::vector<PackageFinding>& findings) {
  std::vector<std::string> places;
  for (const auto& finding : findings) places.push_back(finding.pointer);
  return places;
}

// The shared table of broken packages; the test list names it.
std::string broken_packages_table() {
  const char* path = std::getenv("INSTALLER_BROKEN_PACKAGES");
  // EXPECT and not ASSERT, because ASSERT can only return from a void function. The null pointer
  // therefore still has to be handled on the next line.
  EXPECT_NE(path, nullptr) << "INSTALLER_BROKEN_PACKAGES is not set";
  return path != nullptr ? read_text(path) : std::string();
}

TEST(PackageCheck, EveryBrokenPackageOfTheTableGivesItsOneFindingAtItsPlace) {
  const Json table = Json::parse(broken_packages_table());
  // Without this an empty list of cases would pass with nothing checked.
  ASSERT_FALSE(table["cases"].empty());
  for (const Json& entry : table["cases"]) {
    SCOPED_TRACE(entry["name"].get<std::string>());
    const auto findings = check_package_json(case_text(entry));
    // Exactly one finding: a broken member must not cause follow-up findings elsewhere. The ASSERT
    // also protects front() on an empty list.
    ASSERT_EQ(findings.size(), 1u) << testing::PrintToString(pointers(findings));
    const PackageFinding& finding = findings.front();
    EXPECT_EQ(finding.file, "package.json");
    // A case is placed either by line and column or by JSON pointer. In the pointer case the
    // finding must carry no line at all.
    if (entry.contains("line")) {
      EXPECT_EQ(finding.line, entry["line"].get<std::size_t>());
      EXPECT_EQ(finding.column, entry["column"].get<std::size_t>());
    } else {
      EXPECT_EQ(finding.pointer, entry["pointer"].get<std::string>());
      EXPECT_FALSE(finding.line);
    }
    EXPECT_THAT(finding.problem, HasSubstr(entry["problem"].get<std::string>()));
    EXPECT_FALSE(finding.effect.empty());
  }
}

// The other tests start from this sample, so a finding there can be blamed on the edit only while
// the sample itself gives none.
TEST(PackageCheck, SampleDescriptionIsClean) { EXPECT_THAT(check_package_json(sample_json()), testing::IsEmpty()); }

TEST(PackageCheck, SeveralSlipsAreAllReportedInTheOrderOfTheFile) {
  Json package = Json::parse(sample_json());
  package["links"]["site"] = "www.example.com";
  package["components"][0]["selected"] = "yes";
  package["game"].erase("executable");
  package["game"]["steamAppId"] = "3141 590";
  package["genders"][0] = "male";
  package.erase("author");
  // The tree is turned into text first because an object in memory cannot hold the same member
  // twice; the second "title" has to be spliced into the text.
  std::string text = package.dump(2);
  // A member given twice, after the version.
  text.replace(text.find("\"version\""), 0, "\"title\": \"Ещё раз\",\n  ");
  // Members that are present come in the order of the text. An erased member has no place there,
  // so it follows the faulty ones of its own object: "/game/steamAppId" before "/game/executable",
  // and "/author" after everything else.
  EXPECT_THAT(pointers(check_package_json(text)),
              testing::ElementsAre("/title", "/components/0/selected", "/genders/0", "/links/site", "/game/steamAppId",
                                   "/game/executable", "/author"));
}

// The document null must neither crash the check nor pass it: the required members are reported
// one by one, as for an object without members.
TEST(PackageCheck, NullIsReadAsAnEmptyDescription) {
  const auto places = pointers(check_package_json("null"));
  EXPECT_THAT(places, testing::Contains("/title"));
  EXPECT_THAT(places, testing::Contains("/game"));
  EXPECT_THAT(places, testing::Not(testing::Contains("/genderHint")));  // no genders, no hint needed
}

TEST(PackageCheck, EmptyGendersNeedNoHintAndOptionalMembersMayBeLeftOut) {
  Json package = Json::parse(sample_json());
  package["genders"] = Json::array();
  package.erase("genderHint");
  package.erase("postInstall");
  package.erase("$schema");
  package["game"].erase("buildId");
  package["links"].erase("donate");
  package["extra"] = Json::object();  // any other member is passed on to the page
  package["game"]["other"] = 1;       // and ignored in the game section
  // Dumped without indentation, so a description on a single line is accepted too.
  EXPECT_THAT(check_package_json(package.dump()), testing::IsEmpty());
}

// ---- the banner ----

std::string le(std::uint32_t value, int bytes) {
  // Lowest byte first, as RIFF and WebP store numbers: le(1280, 2) gives 0x00 0x05. Bits beyond
  // the requested bytes are dropped.
  std::string text;
  for (int i = 0; i < bytes; ++i) text += static_cast<char>((value >> (8 * i)) & 0xFF);
  return text;
}

// Wraps one chunk in a RIFF file. The data is padded with zeros to at least ten bytes before its
// size is taken, so the stated sizes always match the bytes that follow.
std::string riff(std::string_view chunk, std::string data) {
  while (data.size() < 10) data += '\0';
  std::string body = "WEBP" + std::string(chunk) + le(static_cast<std::uint32_t>(data.size()), 4) + data;
  // The RIFF size leaves out its own eight bytes. With ten bytes of data the body is 4 + 4 + 4 +
  // 10 = 22 and the file 30 bytes.
  return "RIFF" + le(static_cast<std::uint32_t>(body.size()), 4) + body;
}

// Width and height are stored as they are, two bytes each. The length 6 is given because the
// literal contains a zero byte, which would otherwise end the string.
std::string lossy(int width, int height) {
  return riff("VP8 ", std::string("\x10\x02\x00\x9D\x01\x2A", 6) + le(width, 2) + le(height, 2));
}
// Both sides are stored less one, width in the low 14 bits and height in the 14 above: 1652 by 612
// becomes 1651 | (611 << 14).
std::string lossless(int width, int height) { return riff("VP8L", "\x2F" + le((width - 1) | ((height - 1) << 14), 4)); }
// Also stored less one, but in three bytes each, after four bytes of zeros.
std::string extended(int width, int height) {
  return riff("VP8X", std::string(4, '\0') + le(width - 1, 3) + le(height - 1, 3));
}

TEST(PackageCheck, WebpSizeComesFromEachKindOfHeader) {
  EXPECT_EQ(webp_size(lossy(1280, 480)), (PictureSize{1280, 480}));
  EXPECT_EQ(webp_size(lossless(1652, 612)), (PictureSize{1652, 612}));
  // The stored width is 16392. A reader that kept only 14 bits would see 8 and answer 9.
  EXPECT_EQ(webp_size(extended(16383 + 10, 612)), (PictureSize{16393, 612}));  // beyond 14 bits
  EXPECT_EQ(webp_size(riff("VP8 ", "\x10\x02\x00nope------")), std::nullopt);
  // A chunk of another kind, or a text that ends inside the header, gives no size instead of a
  // size of zero.
  EXPECT_EQ(webp_size(riff("ALPH", "")), std::nullopt);
  EXPECT_EQ(webp_size("RIFF"), std::nullopt);
}

TEST(PackageCheck, BannerRules) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> problems;  // a piece of each finding's text, in order
  };
  // Longer than the 30-byte lossy banner, so length alone is no reason to refuse it.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, '\0');
  std::string truncated = lossy(1280, 480);
  // Cuts 30 bytes to 28 while the RIFF header still announces 30. The lost bytes are those of the
  // height.
  truncated.resize(truncated.size() - 2);
  // The banner's place is 826 by 306. 1280 by 480 passes although its ratio is 2.67 and not 2.70,
  // so the shape has some tolerance. 413 by 153 is half the place in the same shape and breaks
  // only the size rule, 1200 by 1200 only the shape rule, and 300 by 300 both, size first.
  const std::vector<Case> cases{
      {"sample's shape and size", lossy(1280, 480), {}},
      {"twice the place", lossless(1652, 612), {}},
      {"exactly the place", extended(826, 306), {}},
      {"a PNG renamed", png, {"PNG"}},
      {"a JPEG renamed", "\xFF\xD8\xFF\xE0" + std::string(40, '\0'), {"JPEG"}},
      {"empty", "", {"RIFF....WEBP"}},
      {"truncated", truncated, {"обрезан"}},
      {"unknown chunk", riff("ABCD", ""), {"VP8"}},
      {"too small", lossy(413, 153), {"меньше места баннера"}},
      {"too small and square", lossless(300, 300), {"меньше места баннера", "пропорции"}},
      {"large but square", extended(1200, 1200), {"пропорции"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto findings = check_banner(c.bytes);
    // Must stop the case on a mismatch, since the loop below indexes both lists with the same i.
    ASSERT_EQ(findings.size(), c.problems.size());
    for (std::size_t i = 0; i < findings.size(); ++i) {
      EXPECT_EQ(findings[i].file, "art.webp");
      EXPECT_THAT(findings[i].problem, HasSubstr(c.problems[i]));
    }
  }
}

// ---- the folder ----

class CheckedFolder : public testing::Test {
 protected:
  // The path as UTF-8 on every platform. u8string() yields char8_t, hence the cast; string() could
  // use the local code page on Windows.
  std::string folder() const { return reinterpret_cast<const char*>(folder_.u8string().c_str()); }
  void copy_sample() {
    for (const char* name : {"package.json", "art.webp"})
      fs::copy_file(fs::path(SAMPLE_PACKAGE) / name, folder_ / name);
    // Two bytes are enough for the folder to pass. The unnamed stream closes at the end of the
    // statement, so the file is complete before a check reads it.
    std::ofstream(folder_ / "worker-uninstall.exe", std::ios::binary) << "MZ";
  }
  // Must stay declared before folder_, which is initialised from it.
  test_support::TestFolder scratch_{"package-check"};
  const fs::path folder_ = scratch_.path();
};

TEST_F(CheckedFolder, SamplePackageIsClean) {
  copy_sample();
  const PackageCheck check = check_package_folder(folder(), "install");
  EXPECT_TRUE(check.readable);
  EXPECT_THAT(check.findings, testing::IsEmpty());
  EXPECT_EQ(package_check_status(check), 0);
  EXPECT_THAT(package_check_text(folder(), check), HasSubstr("проблем не найдено"));
}

TEST_F(CheckedFolder, EveryMissingFileIsReportedAndTheWorkerOnlyWhenTheModeInstalls) {
  // The folder is still empty. It can be read, so the status is 1 and not 2, and the absent list
  // of translation files adds no finding of its own.
  const PackageCheck install = check_package_folder(folder(), "install");
  ASSERT_EQ(install.findings.size(), 3u);
  EXPECT_EQ(install.findings[0].file, "package.json");
  EXPECT_EQ(install.findings[1].file, "art.webp");
  EXPECT_EQ(install.findings[2].file, "worker-uninstall.exe");
  EXPECT_EQ(package_check_status(install), 1);
  EXPECT_EQ(check_package_folder(folder(), "repair").findings.size(), 3u);  // any mode but uninstall installs
  EXPECT_EQ(check_package_folder(folder(), "uninstall").findings.size(), 2u);
}

// The list of the translation's files: every line read, every file there
// with the content its SHA-256 says.
TEST_F(CheckedFolder, TheListOfFilesIsCheckedAgainstTheFiles) {
  copy_sample();
  fs::create_directories(folder_ / "translation/common/data");
  fs::create_directories(folder_ / "translation/feminine");
  std::ofstream(folder_ / "translation/common/data/ui.txt", std::ios::binary) << "Интерфейс";
  std::ofstream(folder_ / "translation/feminine/dialogues.txt", std::ios::binary) << "Она";
  // Replaces the list and checks the folder again. The stream is a temporary, so the text is
  // written out before the check starts.
  const auto list = [&](const std::string& text) {
    std::ofstream(folder_ / "translation/files.sha256", std::ios::binary) << text;
    return check_package_folder(folder(), "install").findings;
  };
  // One line is the digest, two spaces and a path relative to the translation folder.
  const std::string right = sha256_hex("Интерфейс") + "  common/data/ui.txt\n";
  EXPECT_THAT(list(right + sha256_hex("Она") + "  feminine/dialogues.txt\n"), testing::IsEmpty());

  // The file holds «Она» but the list has the digest of «Он», and the masculine file does not
  // exist, so its digest does not matter. The correct first line adds nothing.
  const auto findings =
      list(right + sha256_hex("Он") + "  feminine/dialogues.txt\n" + sha256_hex("") + "  masculine/dialogues.txt\n");
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[0].file, "translation/files.sha256");
  EXPECT_THAT(findings[0].problem, HasSubstr("SHA-256 файла «feminine/dialogues.txt» не тот, что в списке"));
  EXPECT_THAT(findings[0].effect, HasSubstr("предлагает переустановить"));
  EXPECT_THAT(findings[1].problem, HasSubstr("нет файла «masculine/dialogues.txt»"));

  // An unreadable line is named by its number counted from 1, and its effect is harder than that
  // of a wrong digest: the installation does not start.
  const auto broken = list(right + "no digest here\n");
  ASSERT_EQ(broken.size(), 1u);
  EXPECT_THAT(broken[0].problem, HasSubstr("строка 2: ожидается SHA-256"));
  EXPECT_EQ(broken[0].effect, "установка перевода не начинается");
}

TEST_F(CheckedFolder, FolderThatCannotBeReadGivesStatusTwo) {
  const std::string missing = folder() + "/nowhere";
  const PackageCheck check = check_package_folder(missing, "install");
  EXPECT_FALSE(check.readable);
  EXPECT_EQ(package_check_status(check), 2);
  EXPECT_EQ(package_check_json(missing, check)["status"], 2);
  // A plain file given as the folder counts as unreadable, just like a missing path.
  std::ofstream(folder_ / "file") << "x";
  EXPECT_EQ(package_check_status(check_package_folder(folder() + "/file", "install")), 2);
}

TEST_F(CheckedFolder, ReportsGiveTheLineAndColumnOrThePointer) {
  copy_sample();
  std::string text = sample_json();
  // 17 is the length of the text searched for, comma included. If the sample's version is ever
  // written differently, find() fails and replace() throws.
  text.replace(text.find("\"version\": \"1.2\","), 17, "\"version\": 1.2,");
  std::ofstream(folder_ / "package.json", std::ios::binary) << text;
  PackageCheck check = check_package_folder(folder(), "install");
  EXPECT_THAT(package_check_text(folder(), check), HasSubstr("package.json#/version: ожидается строка, а здесь число"));
  const Json report = package_check_json(folder(), check);
  EXPECT_EQ(report["status"], 1);
  EXPECT_EQ(report["findings"][0]["pointer"], "/version");
  EXPECT_FALSE(report["findings"][0].contains("line"));

  std::ofstream(folder_ / "package.json", std::ios::binary) << "{\n  \"title\": }";
  check = check_package_folder(folder(), "install");
  EXPECT_THAT(package_check_text(folder(), check), HasSubstr("package.json:2:12: ошибка синтаксиса JSON"));
  const Json syntax = package_check_json(folder(), check);
  EXPECT_EQ(syntax["findings"][0]["line"], 2);
  EXPECT_EQ(syntax["findings"][0]["column"], 12);
  // The report leaves out the member that does not apply, so a reader can tell the two kinds of
  // place apart by which one is there.
  EXPECT_FALSE(syntax["findings"][0].contains("pointer"));
}

}  // namespace
}  // namespace installer
