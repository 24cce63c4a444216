// The file engine's journal (entries that survive a torn write or a flipped
// byte only up to the damage) and its words for sizes and faults.
#include <gtest/gtest.h>

#include <string>

#include "failure_words.h"
#include "journal.h"
#include "progress_meter.h"

namespace file_engine {
namespace {

const std::vector<Entry> kEntries{{EntryKind::begin, "1.2", "feminine"},
                                  {EntryKind::folder, "data/новое", ""},
                                  {EntryKind::add, "data/новое/титры.txt", ""},
                                  {EntryKind::replace, "data/text/ui.txt", ""},
                                  {EntryKind::replace_without_copy, "data/fonts/main.fnt", ""},
                                  {EntryKind::complete, "", ""}};

std::string encoded(const std::vector<Entry>& entries) {
  std::string text;
  for (const Entry& entry : entries) text += encode_entry(entry);
  return text;
}

TEST(Journal, ReadsBackWhatWasWritten) {
  const std::string text = encoded(kEntries);
  const JournalText read = decode_journal(text);
  ASSERT_EQ(read.entries.size(), kEntries.size());
  EXPECT_EQ(read.valid_bytes, text.size());
  const auto record = read_record(read.entries);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->version, "1.2");
  EXPECT_EQ(record->gender, "feminine");
  EXPECT_TRUE(record->complete);
  EXPECT_FALSE(record->removing);
  EXPECT_EQ(record->created_folders, std::vector<std::string>{"data/новое"});
  EXPECT_EQ(record->added, std::vector<std::string>{"data/новое/титры.txt"});
  EXPECT_EQ(record->replaced, std::vector<std::string>{"data/text/ui.txt"});
  EXPECT_EQ(record->replaced_without_copy, std::vector<std::string>{"data/fonts/main.fnt"});
  EXPECT_EQ(crc32("123456789"), 0xCBF43926U);
}

// Cut anywhere, the journal keeps exactly the entries written whole.
TEST(Journal, ATornLastEntryIsIgnored) {
  const std::string text = encoded(kEntries);
  std::size_t whole = 0;
  std::size_t kept_bytes = 0;
  for (std::size_t length = 0; length <= text.size(); ++length) {
    if (length > 0 && text[length - 1] == '\n') {
      ++whole;
      kept_bytes = length;
    }
    const JournalText read = decode_journal(std::string_view(text).substr(0, length));
    ASSERT_EQ(read.entries.size(), whole) << length;
    ASSERT_EQ(read.valid_bytes, kept_bytes) << length;
  }
}

TEST(Journal, DamageEndsTheJournalWhereItIs) {
  const std::string text = encoded(kEntries);
  const std::size_t third = text.find('\n', text.find('\n') + 1) + 1;
  for (const std::size_t at : {third + 2, third + 10, text.find('\n', third) - 1}) {
    std::string damaged = text;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x01);
    const JournalText read = decode_journal(damaged);
    EXPECT_EQ(read.entries.size(), 2U) << at;
    EXPECT_EQ(read.valid_bytes, third) << at;
  }
  // Lines that are not entries: no checksum, an unknown kind, fields missing.
  for (const std::string& line :
       std::vector<std::string>{"begin\t1\t\n", "upgrade\ta\t\t00000000\n", "begin\t1\tdeadbeef\n"}) {
    EXPECT_TRUE(decode_journal(line).entries.empty()) << line;
  }
  // No "begin" first: nothing was installed.
  EXPECT_FALSE(read_record(decode_journal(encode_entry({EntryKind::add, "a.txt", ""})).entries));
  EXPECT_FALSE(read_record({}));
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
