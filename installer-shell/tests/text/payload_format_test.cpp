/*
 * Pins down how a payload appended to an installer program is found, described and refused. The
 * trailer tests encode a trailer and decode it against a made-up file size and image end. The
 * index tests do the same for the JSON list of entries, whose names must also follow the rules
 * checked through entry_name_problem. The last tests build small ELF and PE headers by hand to
 * check where a program's image ends, the figure decode_trailer takes as its third argument, and
 * where a signature starts. Refusals are compared by their whole sentence, so a refusal with a
 * different sentence does not pass.
 */
#include "text/payload_format.h"

#include <gtest/gtest.h>

#include <string>

namespace installer::payload {
namespace {

std::string named(std::string_view prefix, std::string_view name, std::string_view suffix) {
  return entry_sentence(prefix, name, suffix);
}

// The payload fills bytes 1000 to 1499. The digest bytes run 0, 7, 14 and so on up to 217 without
// repeating, so a digest read from the wrong place would not compare equal.
Trailer sample_trailer() {
  Trailer trailer;
  trailer.payload_offset = 1000;
  trailer.payload_size = 500;
  for (std::size_t i = 0; i < trailer.sha256.size(); ++i) trailer.sha256[i] = static_cast<std::uint8_t>(i * 7);
  return trailer;
}

TEST(PayloadTrailer, ReadsBackWhatWasWritten) {
  const Trailer written = sample_trailer();
  const std::string bytes = encode_trailer(written);
  ASSERT_EQ(bytes.size(), kTrailerSize);
  // Payload 1000..1500, three bytes of padding, the trailer at 1504.
  const auto read = decode_trailer(bytes, 1504 + kTrailerSize, 1000);
  // The result has two layers: the outer one holds an error when the file is damaged, the inner
  // one is empty when the file carries no payload. Both have to be checked before the double
  // dereference below.
  ASSERT_TRUE(read.has_value()) << read.error();
  ASSERT_TRUE(read->has_value());
  EXPECT_EQ((*read)->version, kFormatVersion);
  EXPECT_EQ((*read)->payload_offset, 1000U);
  EXPECT_EQ((*read)->payload_size, 500U);
  EXPECT_EQ((*read)->sha256, written.sha256);
}

TEST(PayloadTrailer, TellsAPlainProgramFromACutOrForeignOne) {
  // As long as a trailer but not one, so the outcome of the calls that use it depends on the file
  // size and image end alone.
  const std::string no_trailer(kTrailerSize, 'x');
  // Nothing after the program's image: a shell that carries no payload.
  const auto plain = decode_trailer(no_trailer, 4096, 4096);
  EXPECT_TRUE(plain.has_value() && !plain->has_value());
  // Bytes after the image but no trailer at the end: cut short.
  EXPECT_EQ(decode_trailer(no_trailer, 9000, 4096), std::unexpected(std::string(kCutShort)));
  // Six bytes follow the image here, too few to hold a trailer, and that counts as cut short as
  // well, not as a plain program.
  EXPECT_EQ(decode_trailer("", 10, 4), std::unexpected(std::string(kCutShort)));
  // A program whose headers do not tell where its image ends (an
  // unstripped Windows program) carries a payload only with a trailer.
  const auto unknown = decode_trailer(no_trailer, 9000, std::nullopt);
  EXPECT_TRUE(unknown.has_value() && !unknown->has_value());
  const auto found = decode_trailer(encode_trailer(sample_trailer()), 1504 + kTrailerSize, std::nullopt);
  EXPECT_TRUE(found.has_value() && found->has_value());

  std::string newer = encode_trailer(sample_trailer());
  // Byte 8 belongs to the version. Raising it to 2 must yield the newer-format sentence, while 0
  // further down counts as an altered trailer.
  newer[8] = 2;
  EXPECT_EQ(decode_trailer(newer, 1504 + kTrailerSize, 1000), std::unexpected(std::string(kNewerFormat)));
  std::string version_zero = encode_trailer(sample_trailer());
  version_zero[8] = 0;
  EXPECT_EQ(decode_trailer(version_zero, 1504 + kTrailerSize, 1000), std::unexpected(std::string(kAltered)));
  std::string reserved = encode_trailer(sample_trailer());
  // A reserved byte that is not zero is treated as damage, not ignored.
  reserved[12] = 1;
  EXPECT_EQ(decode_trailer(reserved, 1504 + kTrailerSize, 1000), std::unexpected(std::string(kAltered)));
}

TEST(PayloadTrailer, RefusesAPayloadThatDoesNotLieBetweenImageAndTrailer) {
  const std::string bytes = encode_trailer(sample_trailer());
  // The trailer starts at end minus kTrailerSize, and the sample payload ends at 1500. The gap
  // between them may be 0 to 7 bytes: 1507 leaves 7 and passes, 1508 leaves 8 and fails, 1499
  // would leave minus one. On the other side the payload may start some way after the image end,
  // as with 900, but not before it, as with 1001.
  struct Case {
    std::uint64_t end;
    std::uint64_t image_end;
    bool fits;
  } cases[] = {
      {1500 + kTrailerSize, 1000, true},   // no padding
      {1507 + kTrailerSize, 1000, true},   // seven bytes of padding
      {1508 + kTrailerSize, 1000, false},  // eight: not what a packer writes
      {1499 + kTrailerSize, 1000, false},  // the payload runs into the trailer
      {1504 + kTrailerSize, 1001, false},  // the payload starts inside the program's image
      {1504 + kTrailerSize, 900, true},
  };
  for (const Case& c : cases) {
    const auto read = decode_trailer(bytes, c.end, c.image_end);
    EXPECT_EQ(read.has_value(), c.fits) << "end " << c.end << " image end " << c.image_end;
    if (!c.fits) {
      EXPECT_EQ(read.error(), kAltered);
    }
  }
}

TEST(PayloadEntryNames, OnlyPlainRelativeNamesUnpack) {
  // Names that come close to a refused one but must pass: con1 is no device name, a leading dot is
  // no step to the parent folder, and two dots inside a longer part are ordinary characters.
  for (std::string_view good : {"package/package.json", "package/translation/data/текст.txt", "engine/x.exe",
                                "WebView2Loader.dll", "a/.hidden", "package/con1.txt", "a..b"}) {
    EXPECT_EQ(entry_name_problem(good), std::nullopt) << good;
  }
  // Windows rules apply here with no platform condition: drive letters, backslashes, stream
  // colons, trailing dots and spaces, and device names. A device name is refused whatever its
  // letter case and with an extension too, so nul.txt and Com1.log fail just like CON.
  for (std::string_view bad : {"",
                               "/etc/passwd",
                               "../outside",
                               "package/../../outside",
                               "package/..",
                               "./a",
                               "a//b",
                               "a/",
                               "C:/Windows/x.dll",
                               "C:x",
                               "package\\..\\x",
                               "\\\\server\\share\\x",
                               "a/b:stream",
                               "package/CON",
                               "package/nul.txt",
                               "package/Com1.log",
                               "package/lpt9",
                               "a/b.",
                               "a/b ",
                               "a\tb",
                               "a\x7F",
                               "a*b",
                               "a?b",
                               "a\"b",
                               "a<b",
                               "a>b",
                               "a|b"}) {
    EXPECT_EQ(entry_name_problem(bad), named(kEscapesPrefix, bad, kEscapesSuffix)) << bad;
  }
}

// An index's JSON with the given entries (each a JSON object's text) and
// the engine entry's name.
std::string index_json(const std::string& entries, const std::string& engine = "engine/e.exe") {
  // Title and loader are left out, and the last check of EachBadEntryGetsItsSentence shows that
  // such an index still decodes. Names go in unescaped, so they must not contain quotes or
  // backslashes.
  return R"({"mode":"install","engine":")" + engine + R"(","entries":[)" + entries + "]}";
}

// Its size of 10 is part of the data sizes in the cases below: one more entry of 1 byte makes 11,
// two make 12.
const std::string kEngine = R"({"name":"engine/e.exe","size":10,"type":"file","executable":true})";

TEST(PayloadIndex, ReadsBackWhatWasWritten) {
  Index index;
  index.mode = "uninstall";
  index.title = "Перевод";
  index.engine = "engine/e.exe";
  index.loader = "WebView2Loader.dll";
  index.entries = {{"package/package.json", 3, false}, {"WebView2Loader.dll", 4, false}, {"engine/e.exe", 5, true}};
  const std::string block = encode_index_block(index);
  // The block is a four-byte length followed by the JSON, and the length counts the JSON alone.
  // The 12 given to decode_index below is the sum of the entry sizes, 3 + 4 + 5, which has to
  // match the data.
  ASSERT_EQ(decode_index_length(block), block.size() - 4);
  const auto read = decode_index(std::string_view(block).substr(4), 12);
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->mode, "uninstall");
  EXPECT_EQ(read->title, "Перевод");
  EXPECT_EQ(read->engine, "engine/e.exe");
  EXPECT_EQ(read->loader, "WebView2Loader.dll");
  ASSERT_EQ(read->entries.size(), 3U);
  EXPECT_EQ(read->entries[1].name, "WebView2Loader.dll");
  EXPECT_EQ(read->entries[2].size, 5U);
  EXPECT_TRUE(read->entries[2].executable);
  EXPECT_FALSE(read->entries[0].executable);
}

TEST(PayloadIndex, EachBadEntryGetsItsSentence) {
  // The size is signed so that a case can write -1. The executable flag is omitted, which an index
  // may do.
  const auto file = [](const std::string& name, int size) {
    return R"({"name":")" + name + R"(","size":)" + std::to_string(size) + R"(,"type":"file"})";
  };
  // Where two entries clash, the sentence names the later one in its own spelling. The entry of
  // 18446744073709551615 bytes shows why sizes cannot simply be added up: with the engine's 10 the
  // 64-bit sum wraps to 9, so the entry has to be refused as too large by itself.
  struct Case {
    std::string json;
    std::uint64_t data_size;
    std::string sentence;
  } cases[] = {
      {index_json(file("../evil", 1) + "," + kEngine), 11, named(kEscapesPrefix, "../evil", kEscapesSuffix)},
      {index_json(file("/etc/cron.d/x", 1) + "," + kEngine), 11,
       named(kEscapesPrefix, "/etc/cron.d/x", kEscapesSuffix)},
      {index_json(file("C:/x.dll", 1) + "," + kEngine), 11, named(kEscapesPrefix, "C:/x.dll", kEscapesSuffix)},
      {index_json(R"({"name":"package/l","size":0,"type":"link","target":"/etc"},)" + kEngine), 10,
       named(kLinkPrefix, "package/l", kLinkSuffix)},
      {index_json(file("package/a.txt", 1) + "," + file("package/a.txt", 1) + "," + kEngine), 12,
       named(kTwicePrefix, "package/a.txt", kTwiceSuffix)},
      // Windows sees one name in two spellings.
      {index_json(file("package/A.txt", 1) + "," + file("package/a.TXT", 1) + "," + kEngine), 12,
       named(kTwicePrefix, "package/a.TXT", kTwiceSuffix)},
      // A file and a folder of one name, in either order.
      {index_json(file("package/a", 1) + "," + file("package/a/b", 1) + "," + kEngine), 12,
       named(kTwicePrefix, "package/a/b", kTwiceSuffix)},
      {index_json(file("package/a/b", 1) + "," + file("package/a", 1) + "," + kEngine), 12,
       named(kTwicePrefix, "package/a", kTwiceSuffix)},
      {index_json(file("package/big", 1000) + "," + kEngine), 11,
       named(kTooLargePrefix, "package/big", kTooLargeSuffix)},
      {index_json(file("package/huge", -1) + "," + kEngine), 11, std::string(kIndexDamaged)},
      {index_json(R"({"name":"package/n","size":18446744073709551615,"type":"file"},)" + kEngine), 11,
       named(kTooLargePrefix, "package/n", kTooLargeSuffix)},
      // Sizes that add up to less than the data: bytes nobody claims.
      {index_json(file("package/a", 1) + "," + kEngine), 12, std::string(kIndexDamaged)},
      {index_json(file("package/a", 1)), 1, std::string(kIndexDamaged)},  // the engine is no entry
      {index_json(file("package/e.exe", 1), "package/e.exe"), 1, std::string(kIndexDamaged)},
      {R"({"mode":"install","engine":"engine/e.exe","loader":"x/WebView2Loader.dll","entries":[)" + kEngine + "]}", 10,
       std::string(kIndexDamaged)},
      {R"({"mode":1,"engine":"engine/e.exe","entries":[)" + kEngine + "]}", 10, std::string(kIndexDamaged)},
      {R"({"mode":"install","engine":"engine/e.exe","entries":[)" + kEngine + "]", 10, std::string(kIndexDamaged)},
      {"[]", 0, std::string(kIndexDamaged)},
      {index_json(R"({"name":"package/a","size":1,"type":"file","executable":"yes"},)" + kEngine), 11,
       std::string(kIndexDamaged)},
      {index_json(R"({"name":"package/a","size":1,"type":"pipe"},)" + kEngine), 11, std::string(kIndexDamaged)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode_index(c.json, c.data_size), std::unexpected(c.sentence)) << c.json;
  }
  // The counterpart of the cases above: 1 + 10 bytes match a data size of 11, which shows that the
  // helpers can build an index that decodes.
  EXPECT_TRUE(decode_index(index_json(file("package/a", 1) + "," + kEngine), 11).has_value());
}

TEST(PayloadSentences, NameTheEntryWithoutItsControlCharacters) {
  // Newline and escape each become one question mark. The Russian wording is spelled out here,
  // where the other tests assemble it from the constants.
  EXPECT_EQ(named(kTwicePrefix, "a\nb\x1b", kTwiceSuffix), "Файл «a?b?» записан в установщике дважды");
}

// A 64-bit ELF header whose program headers end at 0x2000 and whose section
// header table (3 entries of 64 bytes) starts at `sections`.
std::string elf_head(std::uint64_t sections) {
  // Room for one 64-byte ELF header and one 56-byte program header. The section header table
  // itself is not in the buffer; its end follows from the header fields alone.
  std::string head(0x40 + 56, '\0');
  // The literal is split because E is a hexadecimal digit and would otherwise be read as part of
  // the escape before it.
  head.replace(0, 4,
               "\x7F"
               "ELF");
  // Class 2 is 64-bit and data encoding 1 is little-endian, the byte order in which put writes.
  head[4] = 2;
  head[5] = 1;
  const auto put = [&head](std::size_t at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
      head[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  put(0x20, 0x40, 8);  // program headers right after the header
  put(0x28, sections, 8);
  put(0x36, 56, 2);
  put(0x38, 1, 2);
  put(0x3A, 64, 2);
  put(0x3C, 3, 2);
  put(0x40 + 8, 0x1000, 8);   // the segment's offset
  put(0x40 + 32, 0x1000, 8);  // and size
  return head;
}

// A PE32+ header with two sections ending at 0x600 and, when `signature`
// holds a size, a certificate table of that size at 0x800.
std::string pe_head(std::uint32_t symbols, std::uint32_t signature) {
  std::string head(0x400, '\0');
  const auto put = [&head](std::size_t at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
      head[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  head.replace(0, 2, "MZ");
  put(0x3C, 0x80, 4);
  // The length is passed explicitly because the signature ends in two zero bytes, where a plain C
  // string would stop.
  head.replace(0x80, 4, std::string("PE\0\0", 4));
  const std::size_t coff = 0x84;
  put(coff + 2, 2, 2);  // sections
  put(coff + 8, symbols == 0 ? 0 : 0x700, 4);
  put(coff + 12, symbols, 4);
  put(coff + 16, 240, 2);  // optional header size
  const std::size_t optional = coff + 20;
  put(optional, 0x20B, 2);
  put(optional + 60, 0x200, 4);  // headers
  put(optional + 108, 16, 4);    // data directories
  // Data directories start 112 bytes into a PE32+ optional header and take 8 bytes each, so the
  // certificate table, the fifth, lies 32 bytes further. Its first field is a file offset, not a
  // memory address as in the other directories.
  put(optional + 112 + 32, signature == 0 ? 0 : 0x800, 4);
  put(optional + 112 + 36, signature, 4);
  const std::size_t table = optional + 240;
  // Section headers are 40 bytes each, with the raw size at 16 and the file offset at 20. The
  // first section covers 0x200 to 0x400, the second 0x400 to 0x600.
  put(table + 16, 0x200, 4);
  put(table + 20, 0x200, 4);
  put(table + 40 + 16, 0x200, 4);
  put(table + 40 + 20, 0x400, 4);
  return head;
}

// The furthest point the headers reach decides. With sections at 0x3000 the table ends at 0x30C0,
// past the segment's 0x2000; at 0x100 it ends at 0x1C0 and the segment wins. An unknown format or
// a cut header gives nullopt, not a guess.
TEST(ProgramImage, EndsWhereItsHeadersSay) {
  EXPECT_EQ(program_image_end(elf_head(0x3000)), 0x3000U + 3 * 64);
  EXPECT_EQ(program_image_end(elf_head(0x100)), 0x1000U + 0x1000);  // the segment reaches further
  EXPECT_EQ(program_image_end(pe_head(0, 0)), 0x600U);
  // An unstripped program's symbol table has no length in its headers.
  EXPECT_EQ(program_image_end(pe_head(10, 0)), std::nullopt);
  EXPECT_EQ(program_image_end("#!/bin/sh\n"), std::nullopt);
  EXPECT_EQ(program_image_end(elf_head(0x3000).substr(0, 40)), std::nullopt);
  EXPECT_EQ(program_image_end(pe_head(0, 0).substr(0, 0x100)), std::nullopt);
}

TEST(ProgramImage, FindsASignatureThatEndsTheFile) {
  // The table starts at 0x800 and takes 0x100 bytes, so it ends exactly at a file size of 0x900.
  EXPECT_EQ(signature_start(pe_head(0, 0x100), 0x900), 0x800U);
  EXPECT_EQ(signature_start(pe_head(0, 0x100), 0x1000), std::nullopt);  // not at the end: not the file's signature
  EXPECT_EQ(signature_start(pe_head(0, 0), 0x900), std::nullopt);
  EXPECT_EQ(signature_start(elf_head(0x3000), 0x3000), std::nullopt);
}

}  // namespace
}  // namespace installer::payload
