// The file engine's journal (entries that survive a torn write or a flipped
// byte only up to the damage) and its words for sizes and faults.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "failure_words.h"
#include "journal.h"
#include "progress_meter.h"

namespace file_engine {
namespace {

const std::string kDigest = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

const std::vector<Entry> kEntries{{EntryKind::begin, "1.2", "feminine", {}},
                                  {EntryKind::folder, "data/новое", "", {}},
                                  {EntryKind::add, "data/новое/титры.txt", kDigest, 12},
                                  {EntryKind::replace, "data/text/ui.txt", kDigest, 4},
                                  {EntryKind::replace_without_copy, "data/fonts/main.fnt", kDigest, 0},
                                  {EntryKind::complete, "", "", {}}};

// A journal as this engine writes it: the header, then the entries.
std::string encoded(const std::vector<Entry>& entries) {
  std::string text = journal_header();
  for (const Entry& entry : entries) text += encode_entry(entry);
  return text;
}

// A journal an engine without the header wrote, byte for byte as players
// have it on disk: no header, three fields in every entry, the package
// list's SHA-256 where it named the file.
const std::string kFirstFormat =
    "begin\t1.2\tfeminine\t1cb07a60\n"
    "folder\tdata/новое\t\td12d91d9\n"
    "add\tdata/новое/титры.txt\t\t497dda99\n"
    "replace\tdata/text/ui.txt\t9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08\t1a4ef8e9\n"
    "replace_without_copy\tdata/fonts/main.fnt\t\td251a952\n"
    "complete\t\t\td1bdf6c0\n";

std::string with_crlf(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST(Journal, ReadsBackWhatWasWritten) {
  for (const std::string& text : {encoded(kEntries), with_crlf(encoded(kEntries))}) {
    const auto read = decode_journal(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->version, kJournalVersion);
    ASSERT_EQ(read->entries.size(), kEntries.size());
    EXPECT_EQ(read->valid_bytes, text.size());
    const auto record = read_record(read->entries);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->version, "1.2");
    EXPECT_EQ(record->gender, "feminine");
    EXPECT_TRUE(record->complete);
    EXPECT_FALSE(record->removing);
    EXPECT_EQ(record->created_folders, std::vector<std::string>{"data/новое"});
    EXPECT_EQ(record->added, std::vector<std::string>{"data/новое/титры.txt"});
    EXPECT_EQ(record->replaced, std::vector<std::string>{"data/text/ui.txt"});
    EXPECT_EQ(record->replaced_without_copy, std::vector<std::string>{"data/fonts/main.fnt"});
    ASSERT_EQ(record->placed.size(), 3U);
    EXPECT_EQ(record->placed.at("data/новое/титры.txt").sha256, kDigest);
    EXPECT_EQ(record->placed.at("data/новое/титры.txt").size, std::optional<std::uint64_t>(12));
    EXPECT_EQ(record->placed.at("data/fonts/main.fnt").size, std::optional<std::uint64_t>(0));
  }
  EXPECT_EQ(crc32("123456789"), 0xCBF43926U);
}

// Today's players' journals, with either line end, read as they always did.
TEST(Journal, ReadsJournalsWrittenWithoutTheHeader) {
  for (const std::string& text : {kFirstFormat, with_crlf(kFirstFormat)}) {
    const auto read = decode_journal(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->version, 1);
    EXPECT_EQ(read->valid_bytes, text.size());
    const auto record = read_record(read->entries);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->complete);
    EXPECT_EQ(record->added, std::vector<std::string>{"data/новое/титры.txt"});
    EXPECT_EQ(record->replaced, std::vector<std::string>{"data/text/ui.txt"});
    EXPECT_EQ(record->replaced_without_copy, std::vector<std::string>{"data/fonts/main.fnt"});
    // Only the listed file's digest, without a size.
    ASSERT_EQ(record->placed.size(), 1U);
    EXPECT_EQ(record->placed.at("data/text/ui.txt").sha256, kDigest);
    EXPECT_FALSE(record->placed.at("data/text/ui.txt").size);
  }
}

// Cut anywhere, the journal keeps exactly the entries written whole.
TEST(Journal, ATornLastEntryIsIgnored) {
  for (const std::string& text : {encoded(kEntries), kFirstFormat}) {
    std::size_t lines = 0;
    std::size_t kept_bytes = 0;
    const std::size_t header = text.starts_with("lumetra-journal") ? 1 : 0;
    for (std::size_t length = 0; length <= text.size(); ++length) {
      if (length > 0 && text[length - 1] == '\n') {
        ++lines;
        kept_bytes = length;
      }
      const auto read = decode_journal(std::string_view(text).substr(0, length));
      ASSERT_TRUE(read) << length;
      ASSERT_EQ(read->entries.size(), lines - std::min(lines, header)) << length;
      ASSERT_EQ(read->valid_bytes, kept_bytes) << length;
    }
  }
}

// Blocks of the last append that never reached the disk read as NUL bytes,
// wherever they fall in it: the append counts as never written.
TEST(Journal, AnAppendWithBlocksNeverWrittenIsIgnoredWhole) {
  const std::string whole = encoded({kEntries[0], kEntries[1]});
  const std::string append = encode_entry(kEntries[2]) + encode_entry(kEntries[3]) + encode_entry(kEntries[5]);
  for (std::size_t hole = 0; hole + 8 <= append.size(); hole += 7) {
    std::string torn = append;
    for (std::size_t i = hole; i < hole + 8; ++i) torn[i] = '\0';
    const auto read = decode_journal(whole + torn);
    ASSERT_TRUE(read) << hole;
    const std::size_t first_hole_line = append.substr(0, hole).find_last_of('\n');
    const std::size_t kept = first_hole_line == std::string::npos ? 0 : append.substr(0, first_hole_line + 1).size();
    EXPECT_EQ(read->valid_bytes, whole.size() + kept) << hole;
  }
}

// Damage that no crash leaves (a changed byte with intact entries after
// it), a newer engine's journal and lines that are no entries are faults:
// the caller keeps everything and refuses.
TEST(Journal, DamageOrANewerFormatIsAFault) {
  const std::string text = encoded(kEntries);
  const std::size_t third = text.find('\n', text.find('\n', text.find('\n') + 1) + 1) + 1;
  for (const std::size_t at : {std::size_t{3}, third + 2, third + 10, text.find('\n', third) - 1}) {
    std::string damaged = text;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x01);
    EXPECT_EQ(decode_journal(damaged), std::unexpected(JournalFault::damaged)) << at;
  }
  // The same change in the last entry is a torn write: the entries before it hold.
  std::string torn = text;
  torn[text.size() - 12] = static_cast<char>(torn[text.size() - 12] ^ 0x01);
  ASSERT_TRUE(decode_journal(torn));
  EXPECT_EQ(decode_journal(torn)->entries.size(), kEntries.size() - 1);

  const auto line = [](const std::string& body) {
    return body + '\t' + [&] {
      char digits[9];
      std::snprintf(digits, sizeof digits, "%08x", crc32(body));
      return std::string(digits);
    }() + '\n';
  };
  struct Case {
    const char* name;
    std::string text;
    JournalFault fault;
  };
  const std::vector<Case> cases{
      {"a newer version", line("lumetra-journal\t3\t") + encode_entry(kEntries[0]), JournalFault::newer},
      {"a newer kind in the middle", encoded({kEntries[0]}) + line("rename\ta\tb") + encode_entry(kEntries[5]),
       JournalFault::newer},
      {"a newer kind last", kFirstFormat + line("rename\ta\tb"), JournalFault::newer},
      {"a header with no number", line("lumetra-journal\tnew\t") + encode_entry(kEntries[0]), JournalFault::damaged},
      {"a header in the middle", encoded({kEntries[0]}) + journal_header() + encode_entry(kEntries[5]),
       JournalFault::damaged},
      {"a file entry without its size",
       journal_header() + encode_entry(kEntries[0]) + line("add\ta.txt\t" + kDigest) + encode_entry(kEntries[5]),
       JournalFault::damaged},
      {"a size that is no number",
       journal_header() + encode_entry(kEntries[0]) + line("add\ta.txt\t" + kDigest + "\t-1") +
           encode_entry(kEntries[5]),
       JournalFault::damaged},
      {"text that is no journal", "MZ\x90\n" + kFirstFormat, JournalFault::damaged},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_journal(c.text), std::unexpected(c.fault)) << c.name;
  // No "begin" first: no record.
  EXPECT_FALSE(read_record(decode_journal(encoded({kEntries[2]}))->entries));
  EXPECT_FALSE(read_record({}));
}

// A path written twice (a file carried over from an earlier installation,
// then placed again) is one file, with what was placed last.
TEST(Journal, ThePathsLastEntryCounts) {
  const auto read = decode_journal(encoded({kEntries[0],
                                            {EntryKind::replace_without_copy, "a.txt", kDigest, 4},
                                            {EntryKind::replace_without_copy, "a.txt", std::string(64, 'e'), 5}}));
  ASSERT_TRUE(read);
  const auto record = read_record(read->entries);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->replaced_without_copy, std::vector<std::string>{"a.txt"});
  EXPECT_EQ(record->placed.at("a.txt").sha256, std::string(64, 'e'));
  EXPECT_EQ(record->placed.at("a.txt").size, std::optional<std::uint64_t>(5));
}

TEST(Journal, FieldsHoldNoLineOrFieldBreaks) {
  EXPECT_TRUE(fits_in_entry("data/Моя папка/файл.txt"));
  for (const char* field : {"a\tb", "a\nb", "a\rb"}) EXPECT_FALSE(fits_in_entry(field)) << field;
}

TEST(FailureWords, SizesReadAsAPlayerReadsThem) {
  const std::vector<std::pair<std::uint64_t, std::string>> cases{
      {0, "0 байт"},
      {1023, "1023 байт"},
      {1024, "1 КБ"},
      {1536, "1,5 КБ"},
      {1025, "1,1 КБ"},
      {std::uint64_t{5} << 20U, "5 МБ"},
      {(std::uint64_t{3} << 30U) / 2, "1,5 ГБ"},
      {std::uint64_t{2} << 40U, "2 ТБ"},
  };
  for (const auto& [bytes, words] : cases) EXPECT_EQ(size_words(bytes), words) << bytes;
}

TEST(FailureWords, EveryFaultNamesTheFileAndItsCause) {
  const std::vector<std::pair<Fault, std::string>> cases{
      {Fault::locked, "Файл «data/ui.txt» занят другой программой. Закройте игру и ее лаунчер и попробуйте еще раз"},
      {Fault::read_only,
       "Файл «data/ui.txt» доступен только для чтения. Снимите в его свойствах отметку «Только чтение»"},
      {Fault::no_space, "На диске не хватило места для файла «data/ui.txt». Освободите место на диске"},
      {Fault::no_rights, "Нет прав на изменение файла «data/ui.txt»: нужны права администратора"},
      {Fault::missing, "Файл «data/ui.txt» не найден"},
      {Fault::other, "Не удалось изменить файл «data/ui.txt»: Input/output error"},
  };
  for (const auto& [fault, words] : cases) {
    EXPECT_EQ(fault_words({fault, "Input/output error"}, "data/ui.txt"), words);
  }
  EXPECT_EQ(no_space_words(std::uint64_t{3} << 20U, std::uint64_t{1} << 20U),
            "На диске с игрой не хватает места для перевода: нужно еще 2 МБ (свободно 1 МБ, нужно 3 МБ). "
            "Освободите место на диске");
}

struct Line {
  std::string phase;
  std::uint32_t completed;
  std::uint32_t total;
  friend bool operator==(const Line&, const Line&) = default;
};

// The meter on a clock the test moves by hand.
class Meter {
 public:
  Meter(std::uint64_t total) : meter_(record_, "copy", total, [this] { return now_; }) {}
  void wait(int ms) { now_ += std::chrono::milliseconds(ms); }
  ProgressMeter& operator*() { return meter_; }
  std::vector<Line> lines;

 private:
  std::chrono::steady_clock::time_point now_{std::chrono::hours(1)};
  ProgressLine record_ = [this](const std::string& phase, std::uint32_t done, std::uint32_t total) {
    lines.push_back({phase, done, total});
  };
  ProgressMeter meter_;
};

TEST(ProgressMeter, ALargeFileMovesTheBarWhileItIsCopied) {
  Meter meter(1000);
  (*meter).add(10);  // a small file, within 40 ms of the first line: not written
  meter.wait(50);
  (*meter).show(300);  // a third of the way into a large file
  meter.wait(50);
  (*meter).show(600);
  meter.wait(10);
  (*meter).show(700);  // too soon after the last line
  meter.wait(50);
  (*meter).add(990);
  (*meter).finish();
  EXPECT_EQ(
      meter.lines,
      (std::vector<Line>{
          {"copy", 0, 1000}, {"copy", 310, 1000}, {"copy", 610, 1000}, {"copy", 1000, 1000}, {"copy", 1000, 1000}}));
}

TEST(ProgressMeter, TotalsBeyondThirtyTwoBitsAreScaled) {
  const std::uint64_t total = std::uint64_t{10} << 32U;  // 40 GiB
  Meter meter(total);
  meter.wait(50);
  (*meter).show(total / 2);
  (*meter).finish();
  ASSERT_EQ(meter.lines.size(), 3U);
  EXPECT_EQ(meter.lines[1].completed * 2, meter.lines[1].total);
  EXPECT_EQ(meter.lines[2].completed, meter.lines[2].total);
  EXPECT_LE(meter.lines[2].total, 0xFFFFFFFFU);
  EXPECT_GT(meter.lines[2].total, 0x7FFFFFFFU);
}

}  // namespace
}  // namespace file_engine
