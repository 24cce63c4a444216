/*
 * Exercises a program that carries an installer payload behind the shell's image: finding it,
 * unpacking it, cleaning up after dead runs, and building such a program. The helpers lay out the
 * bytes by hand, shell first, then index length, index, file data, padding and trailer, so a test
 * can spoil one part and keep the rest right. PackedRun puts those bytes on disk and keeps the
 * order the code needs, find_payload for the trailer and then unpack_payload with it. The packing
 * tests go the other way through write_packed_program, and one feeds the result back through
 * PackedRun to compare the files.
 */
#include "kernel/packed_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files.h"
#include "platform/sha256.h"
#include "support/test_folder.h"

#ifndef _WIN32
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

namespace installer {
namespace {

using test_support::TestFolder;
namespace fs = std::filesystem;

// Handed in as the process id in place of the real one, so that the end of an unpack folder's name
// is known beforehand: this id and a counter, as in 4242-0.
constexpr std::uint32_t kProcess = 4242;

// A stand-in for the shell's program: a 64-bit ELF image of 8 KiB whose
// headers say so, so that bytes after it are an overlay.
std::string fake_shell() {
  // What is not put below stays zero, the section count included, which is what makes the section
  // table empty. The one program header at 0x40 claims 0x2000 bytes of the file and the section
  // table's offset is 0x2000 too, so both ways of working out the image's end agree.
  std::string shell(0x2000, '\0');
  // Writes the low byte first: put(0x28, 0x2000, 8) leaves 00 20 and six zeros from 0x28 on.
  const auto put = [&shell](std::size_t at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
      shell[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  // The literal is split because E is a hex digit and would otherwise be taken into the \x7F
  // escape.
  shell.replace(0, 4,
                "\x7F"
                "ELF");
  // 2 marks a 64-bit image, and the 1 after it little-endian numbers, the order in which put
  // writes them.
  shell[4] = 2;
  shell[5] = 1;
  put(0x20, 0x40, 8);
  put(0x28, 0x2000, 8);  // an empty section header table at the very end
  put(0x36, 56, 2);
  put(0x38, 1, 2);
  put(0x3A, 64, 2);
  put(0x40 + 32, 0x2000, 8);
  return shell;
}

// A failed read comes back as its error text in angle brackets, so a comparison with the expected
// bytes fails and shows the reason without a check at each call.
std::string bytes_of(const fs::path& path) {
  auto bytes = platform::read_file(path);
  return bytes ? *bytes : "<" + bytes.error() + ">";
}

// An ASSERT in a helper leaves only the helper: a failed write is recorded as a failure, but the
// calling test runs on.
void write(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  ASSERT_TRUE(platform::write_file(path, bytes).has_value()) << path;
}

// Every entry below a folder, relative, "/"-separated.
std::vector<std::string> listing(const fs::path& folder) {
  std::vector<std::string> names;
  // The iterator promises no order, hence the sort below. Folders are listed as well as files, and
  // a link to a folder is listed but not entered.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names.push_back(platform::path_text(entry.path().lexically_relative(folder).generic_u8string()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A packed program made by hand from an index's JSON and the data after
// it, with the trailer's hash and version as given (by default the right
// ones).
struct Crafted {
  std::string index_json;
  std::string data;
  // Left empty, the hash is worked out from the payload; a value given here goes into the trailer
  // as it stands.
  std::optional<payload::Digest> digest{};
  std::uint32_t version = payload::kFormatVersion;
};

// The payload is the index's length in four bytes, low byte first, then the index, then the files'
// data with nothing between. An index of 300 bytes (0x12C) begins with 2C 01 00 00.
std::string crafted_program(const Crafted& crafted) {
  std::string payload_bytes;
  const auto length = static_cast<std::uint32_t>(crafted.index_json.size());
  for (int i = 0; i < 4; ++i) payload_bytes.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
  payload_bytes += crafted.index_json + crafted.data;
  std::string program = fake_shell();
  payload::Trailer trailer;
  trailer.version = crafted.version;
  // Offset and size are taken before anything is appended: the offset is the shell's length,
  // 0x2000, and the size leaves out the padding added below.
  trailer.payload_offset = program.size();
  trailer.payload_size = payload_bytes.size();
  trailer.sha256 = crafted.digest.value_or(*platform::sha256(payload_bytes));
  program += payload_bytes;
  // Zeros bring the trailer to a multiple of 8. A length of 8197 leaves 5 over and gets 3 zeros;
  // the outer % 8 turns the 8 of a length that already fits into 0.
  program.append((8 - program.size() % 8) % 8, '\0');
  return program + payload::encode_trailer(trailer);
}

// What running a packed program of these bytes gives: the unpacked
// payload or the player's sentence.
struct PackedRun {
  // The order of the members matters: the two paths are built from place, so it comes first, and
  // the reader comes last so that it is destroyed before the folder its file lies in.
  TestFolder place{"packed-run"};
  fs::path temporary = place.path() / "tmp";
  fs::path program = place.path() / "program";
  std::optional<platform::FileReader> reader;

  explicit PackedRun(std::string_view bytes) {
    fs::create_directories(temporary);
    write(program, bytes);
    auto opened = platform::FileReader::open(program);
    if (opened) reader.emplace(std::move(*opened));
  }
  // The result has two layers: an error is the sentence for a bad payload, while success with an
  // empty optional means the program carries none. The reader must have opened before this is
  // called.
  std::expected<std::optional<payload::Trailer>, std::string> find() const { return find_payload(*reader); }
  std::expected<UnpackedPayload, std::string> unpack() const {
    auto trailer = find();
    if (!trailer) return std::unexpected(trailer.error());
    // A missing payload becomes an error here, so a test that expects one fails with a text
    // instead of dereferencing an empty optional.
    if (!*trailer) return std::unexpected(std::string("no payload"));
    return unpack_payload(*reader, **trailer, temporary, kProcess);
  }
  // Nothing but the program and the (empty) temporary folder.
  bool left_nothing() const { return listing(place.path()) == std::vector<std::string>{"program", "tmp"}; }
};

// The name goes into the JSON unescaped, so a caller who wants a backslash in the entry's name
// must pass two.
std::string file_entry(const std::string& name, std::size_t size, const std::string& type = "file") {
  return R"({"name":")" + name + R"(","size":)" + std::to_string(size) + R"(,"type":")" + type + R"("})";
}

// Adds the engine as the last entry with a size of 2, so the data that goes with this index has to
// end in two bytes for it, "ok" in these tests.
std::string index_of(const std::string& entries) {
  return R"({"mode":"install","engine":"engine/e","entries":[)" + entries + "," + file_entry("engine/e", 2) + "]}";
}

TEST(PackedProgram, APlainShellCarriesNoPayload) {
  PackedRun run(fake_shell());
  ASSERT_TRUE(run.reader);
  const auto found = run.find();
  EXPECT_TRUE(found.has_value() && !found->has_value());
}

TEST(PackedProgram, UnpacksIntoAPrivateFolderOfItsOwnThatGoesWithIt) {
  // The sizes in the index cut this up in entry order: 2 bytes for package.json, 3 for art.webp
  // and 2 for the engine.
  const std::string data =
      "{}"
      "pic"
      "ok";
  PackedRun run(crafted_program(
      {index_of(file_entry("package/package.json", 2) + "," + file_entry("package/sub/art.webp", 3)), data}));
  // Declared outside the block because the folder goes when unpacked is destroyed at the closing
  // brace, and its absence can be checked only after that.
  fs::path folder;
  {
    auto unpacked = run.unpack();
    ASSERT_TRUE(unpacked.has_value()) << unpacked.error();
    folder = unpacked->folder();
    EXPECT_EQ(folder.parent_path(), run.temporary);
    EXPECT_TRUE(folder.filename().string().starts_with("lumetra-installer-unpack-")) << folder;
    EXPECT_TRUE(folder.filename().string().ends_with("-4242-0")) << folder;
    EXPECT_EQ(bytes_of(unpacked->package_folder() / "package.json"), "{}");
    EXPECT_EQ(bytes_of(unpacked->package_folder() / "sub" / "art.webp"), "pic");
    EXPECT_EQ(bytes_of(unpacked->engine()), "ok");
    EXPECT_EQ(unpacked->loader_folder(), std::nullopt);
    // The engine is held as unpacked: on Windows no one may replace it.
    const auto held = unpacked->held_programs();
    ASSERT_EQ(held.size(), 1U);
    EXPECT_EQ(held[0].first, unpacked->engine());
    EXPECT_EQ(platform::file_identity(unpacked->engine()), held[0].second);
#ifdef _WIN32
    std::error_code refused;
    fs::rename(unpacked->engine(), folder / "moved", refused);
    EXPECT_TRUE(refused) << "a held engine was renamed";
    EXPECT_FALSE(platform::write_file(unpacked->engine(), "other"));
#endif
#ifndef _WIN32
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(unpacked->package_folder() / "sub").permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(unpacked->engine()).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(unpacked->package_folder() / "package.json").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
#endif
  }
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(run.left_nothing());
}

TEST(PackedProgram, NeverUnpacksIntoAnExistingFolder) {
  PackedRun run(crafted_program({index_of(file_entry("package/a", 1)),
                                 "a"
                                 "ok"}));
  auto trailer = run.find();
  ASSERT_TRUE(trailer && *trailer);
  // This is the name the run would try first, made to exist beforehand. The counter has to move on
  // to 1, and the folder that was there must keep its one file and gain none.
  const fs::path taken = run.temporary / (unpack_folder_prefix(**trailer) + "4242-0");
  write(taken / "planted", "x");
  auto unpacked = run.unpack();
  ASSERT_TRUE(unpacked.has_value()) << unpacked.error();
  EXPECT_EQ(unpacked->folder().filename().string(), unpack_folder_prefix(**trailer) + "4242-1");
  EXPECT_EQ(listing(taken), std::vector<std::string>{"planted"});
}

TEST(PackedProgram, EachBadPayloadGetsOneSentenceAndWritesNothing) {
  using namespace payload;
  const std::string good_index = index_of(file_entry("package/a", 1));
  const std::string good_data =
      "a"
      "ok";
  payload::Digest wrong{};
  // Apart from the rows about altered or cut bytes, the programs carry a matching hash, so the
  // refusal must come from the version, the index or an entry. The row with the huge index length
  // expects the altered sentence: the hash has to be judged before that length is believed.
  struct Case {
    std::string what;
    std::string program;
    std::string sentence;
  } cases[] = {
      {"wrong hash", crafted_program({good_index, good_data, wrong}), std::string(kAltered)},
      {"one byte changed",
       [&] {
         std::string program = crafted_program({good_index, good_data});
         // Skips the shell, the 4 length bytes and the index to reach the first byte of data,
         // where the flip turns "a" into a backquote while the trailer keeps the hash of the old
         // bytes.
         program[0x2000 + 4 + good_index.size()] ^= 1;
         return program;
       }(),
       std::string(kAltered)},
      {"newer format", crafted_program({good_index, good_data, std::nullopt, kFormatVersion + 1}),
       std::string(kNewerFormat)},
      {"cut short", crafted_program({good_index, good_data}).substr(0, 0x2000 + 10), std::string(kCutShort)},
      {"cut by one byte",
       [&] {
         std::string program = crafted_program({good_index, good_data});
         // The byte lost is the trailer's last one, so the payload itself is still whole.
         program.pop_back();
         return program;
       }(),
       std::string(kCutShort)},
      {"..", crafted_program({index_of(file_entry("../escaped", 1)), good_data}),
       entry_sentence(kEscapesPrefix, "../escaped", kEscapesSuffix)},
      {"deep ..", crafted_program({index_of(file_entry("package/../../escaped", 1)), good_data}),
       entry_sentence(kEscapesPrefix, "package/../../escaped", kEscapesSuffix)},
      {"absolute", crafted_program({index_of(file_entry("/tmp/escaped", 1)), good_data}),
       entry_sentence(kEscapesPrefix, "/tmp/escaped", kEscapesSuffix)},
      {"drive letter", crafted_program({index_of(file_entry("C:/escaped", 1)), good_data}),
       entry_sentence(kEscapesPrefix, "C:/escaped", kEscapesSuffix)},
      {"backslashes", crafted_program({index_of(file_entry("package\\\\..\\\\..\\\\escaped", 1)), good_data}),
       entry_sentence(kEscapesPrefix, "package\\..\\..\\escaped", kEscapesSuffix)},
      {"link", crafted_program({index_of(file_entry("package/link", 0, "link")), "ok"}),
       entry_sentence(kLinkPrefix, "package/link", kLinkSuffix)},
      {"twice", crafted_program({index_of(file_entry("package/a", 1) + "," + file_entry("package/a", 1)), "aaok"}),
       entry_sentence(kTwicePrefix, "package/a", kTwiceSuffix)},
      {"larger than the payload", crafted_program({index_of(file_entry("package/a", 100)), good_data}),
       entry_sentence(kTooLargePrefix, "package/a", kTooLargeSuffix)},
      {"index longer than the payload",
       [&] {
         std::string program = crafted_program({good_index, good_data});
         // The index's length, made huge; the hash then no longer matches.
         program[0x2000 + 3] = '\x7F';
         return program;
       }(),
       std::string(kAltered)},
      {"damaged index, right hash", crafted_program({"{\"mode\":", good_data}), std::string(kIndexDamaged)},
  };
  for (const Case& c : cases) {
    PackedRun run(c.program);
    // This comparison is what catches a bad payload that unpacks after all: the result is
    // destroyed at the end of the statement and takes its folder along, so the check below could
    // still pass.
    EXPECT_EQ(run.unpack(), std::unexpected(c.sentence)) << c.what;
    EXPECT_TRUE(run.left_nothing()) << c.what;
  }
}

// Every leftover a clean-up meets, each planted as someone hostile would:
// only the dead run's own folder goes, and nothing a link in it points at.
TEST(PackedProgram, RemovesOnlyTheFoldersDeadRunsOfThisProgramLeft) {
  PackedRun run(crafted_program({index_of(file_entry("package/a", 1)),
                                 "a"
                                 "ok"}));
  auto trailer = run.find();
  ASSERT_TRUE(trailer && *trailer);
  const std::string prefix = unpack_folder_prefix(**trailer);
  // Lies beside the temporary folder and is what the planted links point at. The nested file would
  // show a removal that followed a link and went down into its target.
  const fs::path outside = run.place.path() / "outside";
  write(outside / "keep", "keep");
  write(outside / "deeper" / "keep", "keep");
  struct Leftover {
    std::string name;
    bool removed;
  };
  std::vector<Leftover> leftovers = {
      {prefix + "100-0", true},                                    // a dead run's
      {prefix + "200-3", false},                                   // a running one's
      {prefix + std::to_string(kProcess) + "-1", false},           // named with this run's own id
      {"lumetra-installer-unpack-0123456789abcdef-100-0", false},  // another program's
      {prefix + "100", false},                                     // not such a name
  };
  for (const Leftover& leftover : leftovers) write(run.temporary / leftover.name / "a", leftover.name);
  // Also creates the package folder, which must exist before a link can be planted in it below.
  write(run.temporary / (prefix + "100-0") / "package" / "a", "dead run");
#ifndef _WIN32
  // Links planted in the dead run's folder, to a folder and to a file, and
  // a link in a folder's place.
  fs::create_directory_symlink(outside, run.temporary / (prefix + "100-0") / "j");
  fs::create_directory_symlink(outside, run.temporary / (prefix + "100-0") / "package" / "j");
  fs::create_symlink(outside / "keep", run.temporary / (prefix + "100-0") / "f");
  fs::create_directory_symlink(outside, run.temporary / (prefix + "101-0"));
  leftovers.push_back({prefix + "101-0", false});
  // Only root can give a folder to another user, so this case is left out for an ordinary one.
  if (geteuid() == 0) {
    // Another user's folder under the name, in a temporary folder they share.
    write(run.temporary / (prefix + "102-0") / "a", "theirs");
    ASSERT_EQ(chown((run.temporary / (prefix + "102-0")).c_str(), 54321, 54321), 0);
    leftovers.push_back({prefix + "102-0", false});
  }
#endif
  // The callback answers whether a process is running and says yes to 200 alone. It says no to
  // 4242, so this run's own folder has to be spared because of the id passed beside it. The count
  // covers folders really removed, which is just 100-0.
  const int removed =
      remove_leftover_unpack_folders(run.temporary, **trailer, kProcess, [](std::uint32_t id) { return id == 200; });
  EXPECT_EQ(removed, 1);
  for (const Leftover& leftover : leftovers) {
    // symlink_status looks at the link itself. Following it would report a link as gone if only
    // its target had been deleted.
    EXPECT_EQ(fs::exists(fs::symlink_status(run.temporary / leftover.name)), !leftover.removed) << leftover.name;
  }
  EXPECT_EQ(bytes_of(outside / "keep"), "keep");
  EXPECT_EQ(bytes_of(outside / "deeper" / "keep"), "keep");
}

TEST(PackedProgram, PacksAFolderThatUnpacksByteForByte) {
  TestFolder author("packing");
  const fs::path package = author.path() / "package";
  write(package / "package.json", R"({"title":"T"})");
  write(package / "art.webp", std::string(3000, '\x01'));
  write(package / "translation" / "data" / platform::to_path("текст.txt"), "перевод");
  write(package / "worker-uninstall.exe", "MZ worker");
  // A file of no bytes has an entry but no data, and must not shift the contents of a file packed
  // after it.
  write(package / "empty", "");
  write(author.path() / "engine.bin",
        "\x7F"
        "ELF engine");
  write(author.path() / "shell", fake_shell());
  PackRequest request;
  request.package_folder = package;
  request.engine = author.path() / "engine.bin";
  request.shell = author.path() / "shell";
  request.output = author.path() / "out" / platform::to_path("Русификатор");
  request.mode = "uninstall";
  request.title = "Заголовок";
  fs::create_directories(request.output.parent_path());
  const auto packed_ok = write_packed_program(request);
  ASSERT_TRUE(packed_ok.has_value()) << packed_ok.error();
  // The finished program is alone in its folder, so nothing temporary was left beside it.
  EXPECT_EQ(listing(request.output.parent_path()), std::vector<std::string>{"Русификатор"});
#ifndef _WIN32
  // The player's program: the umask aside, anyone may read and run it.
  EXPECT_EQ(fs::status(request.output).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_EQ(fs::status(request.output).permissions() & fs::perms::others_write, fs::perms::none);
#endif

  const std::string packed = bytes_of(request.output);
  // The shell's bytes must come through unchanged at the front, with the payload only added after
  // them.
  EXPECT_TRUE(packed.starts_with(fake_shell()));
  EXPECT_EQ(packed.size() % 8, 0U);
  PackedRun run(packed);
  auto unpacked = run.unpack();
  ASSERT_TRUE(unpacked.has_value()) << unpacked.error();
  EXPECT_EQ(unpacked->index().mode, "uninstall");
  EXPECT_EQ(unpacked->index().title, "Заголовок");
  EXPECT_EQ(listing(unpacked->package_folder()), listing(package));
  for (const std::string& name : listing(package)) {
    // The listing holds folders too, and those have no bytes to compare.
    if (fs::is_regular_file(package / name)) {
      EXPECT_EQ(bytes_of(unpacked->package_folder() / name), bytes_of(package / name)) << name;
    }
  }
  EXPECT_EQ(unpacked->engine().filename(), "engine.bin");
  EXPECT_EQ(bytes_of(unpacked->engine()),
            "\x7F"
            "ELF engine");
#ifndef _WIN32
  // Programs stay runnable: the engine and the removal worker.
  EXPECT_EQ(fs::status(unpacked->package_folder() / "worker-uninstall.exe").permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(unpacked->package_folder() / "art.webp").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
#endif
}

TEST(PackedProgram, RefusesToPackALinkAndLeavesNoOutput) {
  TestFolder author("packing");
  const fs::path package = author.path() / "package";
  write(package / "package.json", "{}");
  write(author.path() / "engine.bin", "engine");
  write(author.path() / "shell", fake_shell());
  PackRequest request;
  request.package_folder = package;
  request.engine = author.path() / "engine.bin";
  request.shell = author.path() / "shell";
  request.output = author.path() / "out.bin";
#ifndef _WIN32
  // A name a Windows player's system could not unpack (on Windows itself
  // no such file can be made).
  write(package / "aux.txt", "x");
  EXPECT_EQ(write_packed_program(request), std::unexpected(payload::entry_sentence(
                                               payload::kEscapesPrefix, "package/aux.txt", payload::kEscapesSuffix)));
  // Each bad entry is taken away before the next attempt, so that the next refusal can have only
  // one cause.
  fs::remove(package / "aux.txt");
  fs::create_symlink("/etc/passwd", package / "link");
  const auto packed = write_packed_program(request);
  ASSERT_FALSE(packed.has_value());
  EXPECT_NE(packed.error().find("ссылки не упаковываются"), std::string::npos) << packed.error();
  fs::remove(package / "link");
#endif
  // An engine that is not there: found only once the output is begun.
  request.engine = author.path() / "missing";
  EXPECT_FALSE(write_packed_program(request).has_value());
  // Neither the final name nor the .part name beside it may remain after the failure.
  EXPECT_FALSE(fs::exists(request.output));
  EXPECT_FALSE(fs::exists(author.path() / "out.bin.part"));
}

// A PE32+ program of two sections ending at 0x600 and, when signed, a
// certificate table of 0x100 bytes at 0x800 ending the file.
std::string pe_program(bool signed_program) {
  // The signed file is longer by the 0x100 bytes of the table at 0x800. Both files have bytes
  // between the sections' end at 0x600 and 0x800, so such bytes alone must not cause a refusal.
  std::string program(signed_program ? 0x900 : 0x800, '\0');
  const auto put = [&program](std::size_t at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
      program[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  program.replace(0, 2, "MZ");
  put(0x3C, 0x80, 4);
  // The length is given because the signature ends in two zero bytes, which a plain C string would
  // lose.
  program.replace(0x80, 4, std::string("PE\0\0", 4));
  const std::size_t coff = 0x84;
  put(coff + 2, 2, 2);
  // The optional header's size: 112 fixed bytes and 16 directories of 8 bytes make 240.
  put(coff + 16, 240, 2);
  const std::size_t optional = coff + 20;
  put(optional, 0x20B, 2);
  put(optional + 60, 0x200, 4);
  put(optional + 108, 16, 4);
  // The certificate table is directory 4, hence 4 * 8 = 32 past the directories' start, and its
  // address is an offset in the file. Zeros in both fields mean that there is no signature.
  put(optional + 112 + 32, signed_program ? 0x800 : 0, 4);
  put(optional + 112 + 36, signed_program ? 0x100 : 0, 4);
  // Section headers are 40 bytes each. The two sections hold 0x200 bytes apiece at 0x200 and
  // 0x400, which gives the end at 0x600.
  const std::size_t table = optional + 240;
  put(table + 16, 0x200, 4);
  put(table + 20, 0x200, 4);
  put(table + 40 + 16, 0x200, 4);
  put(table + 40 + 20, 0x400, 4);
  return program;
}

// Packing into a signed program would leave its certificate table in the
// middle of the packed one: refused, with nothing written.
TEST(PackedProgram, RefusesToPackIntoASignedProgram) {
  TestFolder author("packing");
  write(author.path() / "package" / "package.json", "{}");
  write(author.path() / "engine.exe", "MZ engine");
  // The signed shell has to come first: both rounds share one output path, and the unsigned round
  // leaves a file there that would break the check for its absence.
  for (const bool signed_program : {true, false}) {
    write(author.path() / "shell.exe", pe_program(signed_program));
    PackRequest request;
    request.package_folder = author.path() / "package";
    request.engine = author.path() / "engine.exe";
    request.shell = author.path() / "shell.exe";
    request.output = author.path() / "out.exe";
    const auto packed = write_packed_program(request);
    if (signed_program) {
      EXPECT_EQ(packed, std::unexpected(platform::path_text(request.shell) + ": " + std::string(kSignedShell)));
      EXPECT_FALSE(fs::exists(request.output));
    } else {
      EXPECT_TRUE(packed.has_value()) << packed.error();
    }
  }
}

#ifndef _WIN32
TEST(PackedProgram, AFullDiskGetsItsSentenceAndTheFolderGoes) {
  // A temporary folder on a file system of 1 MiB, mounted in a mount
  // namespace of this process alone.
  PackedRun run(crafted_program({index_of(file_entry("package/big", 3U << 20U)), std::string(3U << 20U, 'b') + "ok"}));
  // The order counts: the process first gets its own mount namespace, then the mounts are made
  // private so that the small file system does not spread outside, and only then is it mounted.
  // The packed program lies outside the temporary folder, so its 3 MiB do not use up the 1 MiB.
  if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", run.temporary.c_str(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "needs root to mount a small file system";
  }
  const auto unpacked = run.unpack();
  ASSERT_FALSE(unpacked.has_value());
  EXPECT_TRUE(unpacked.error().starts_with("На диске не хватает места, чтобы распаковать установщик"))
      << unpacked.error();
  // Checked while the small file system is still mounted; after the unmount the listing would show
  // the folder beneath it.
  EXPECT_TRUE(listing(run.temporary).empty());
  ::umount(run.temporary.c_str());
}
#endif

}  // namespace
}  // namespace installer
