/*
 * Pins down the texts a job exchanges with the engine, using strings and numbers built here. A
 * request is written as marked UTF-16LE and the engine gets its folders through command line
 * arguments. Progress bytes go through ProgressLines to the last complete line, which
 * read_progress_line then splits into a report. Result bytes go through read_result_file to
 * fields, and engine_result accepts those only if they agree with the exit code. The progress side
 * tolerates bad units and unfinished text, while the result side refuses damaged bytes outright.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/engine_command_line.h"
#include "engine/job_files.h"
#include "text/unicode.h"

namespace installer {
namespace {

std::string utf16(std::u16string_view text) { return utf16le_bytes(text); }
// FF FE is the little-endian byte order mark. The request file starts with it and read_result_file
// refuses bytes without it.
std::string utf16_with_mark(std::u16string_view text) { return "\xFF\xFE" + utf16le_bytes(text); }

TEST(RequestFile, IsMarkedUtf16WithCrLfLines) {
  // The fifth member gives backup=1. Neither the engine path nor the last flag has a line in the
  // file.
  const EngineRequest install{"engine.exe", "install", "D:\\Games\\Example", "feminine", true, false};
  EXPECT_EQ(request_file_bytes(install),
            utf16_with_mark(u"[request]\r\noperation=install\r\ngame_root=D:\\Games\\Example\r\n"
                            u"gender=feminine\r\nbackup=1\r\n"));

  // Here the last two flags are swapped, so backup=0 shows that the last one does not leak into
  // it. The empty gender still gets its key, and the trailing backslash stays.
  const EngineRequest removal{"e.exe", "uninstall", "C:\\Игры\\Пример\\", "", false, true};
  const std::string bytes = request_file_bytes(removal);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  // The two bytes of the mark are cut off before decoding, or they would come back as a character
  // in front of [request].
  EXPECT_EQ(utf16_to_utf8(utf16le_units(bytes.substr(2))),
            "[request]\r\noperation=uninstall\r\ngame_root=C:\\Игры\\Пример\\\r\ngender=\r\nbackup=0\r\n");
}

// No value means the text is refused, which differs from reading it as 0.
struct NumberCase {
  std::string text;
  std::optional<std::uint32_t> value;
};

TEST(ReadU32, AcceptsDigitsWithOptionalPlusOnly) {
  // 4294967295 is the largest 32-bit value, so 4294967296 must be refused and not wrap to 0. The
  // twenty nines would overflow 64 bits as well. The last case is a digit outside ASCII, which
  // does not count as one.
  const NumberCase cases[] = {
      {"0", 0u},
      {"12", 12u},
      {"+1", 1u},
      {"0007", 7u},
      {"4294967295", 4294967295u},
      {"4294967296", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"-1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"++1", std::nullopt},
      {"abc", std::nullopt},
      {"1e3", std::nullopt},
      {"٣", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_u32(c.text), c.value) << '"' << c.text << '"';
}

// The bytes are raw file content. The line is UTF-8 with its line end still on it, or nothing
// while no line has ended.
struct LastLineCase {
  const char* name;
  std::string bytes;
  std::optional<std::string> line;
};

TEST(LastCompleteProgressLine, OnlyLinesEndedByLf) {
  // An empty last line gives "\n", not an absent value: a line did end there. A lone surrogate
  // becomes U+FFFD, so one bad unit does not cost the whole line.
  const LastLineCase cases[] = {
      {"empty file", "", std::nullopt},
      {"no line end yet", utf16(u"copy\t1\t2"), std::nullopt},
      {"one line", utf16(u"copy\t1\t2\n"), "copy\t1\t2\n"},
      {"unfinished text after the last line", utf16(u"copy\t3\t10\ncopy\t4\t1"), "copy\t3\t10\n"},
      {"crlf kept", utf16(u"a\t1\t2\r\nb\t3\t4\r\n"), "b\t3\t4\r\n"},
      {"mark kept for the line reader", utf16(u"\uFEFFcopy\t1\t2\n"),
       "\xEF\xBB\xBF"
       "copy\t1\t2\n"},
      {"odd last byte dropped", utf16(u"a\t1\t2\n") + "x", "a\t1\t2\n"},
      {"invalid unit read as replacement", utf16(u"a\xD800\t1\t2\n"), "a\xEF\xBF\xBD\t1\t2\n"},
      {"empty last line", utf16(u"a\t1\t2\n\n"), "\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(last_complete_progress_line(c.bytes), c.line) << c.name;
}

// The same bytes fed whole, byte by byte and in pieces of 3 and 7 bytes
// (code units split across pieces) give the whole file's last line.
TEST(ProgressLines, AnyPiecesGiveTheWholeFilesLastLine) {
  // U+0A00 is stored as the bytes 00 0A and U+0A0A as 0A 0A, so a search for the byte 0A would end
  // a line wrongly. The lone 0A in the odd case is only half a unit and ends nothing either.
  const LastLineCase cases[] = {
      {"empty file", "", std::nullopt},
      {"no line end yet", utf16(u"copy\t1\t2"), std::nullopt},
      {"unfinished text after the last line", utf16(u"copy\t3\t10\ncopy\t4\t1"), "copy\t3\t10\n"},
      {"mark kept", utf16_with_mark(u"copy\t1\t2\n"),
       "\xEF\xBB\xBF"
       "copy\t1\t2\n"},
      {"odd last byte", utf16(u"a\t1\t2\n") + "\n", "a\t1\t2\n"},
      {"LF byte in the high half is no line end", utf16(u"a\t1\t2\n\u0A00\u0A0A"), "a\t1\t2\n"},
      {"invalid unit", utf16(u"a\xD800\t1\t2\n"), "a\xEF\xBF\xBD\t1\t2\n"},
      {"empty last line", utf16(u"a\t1\t2\n\n"), "\n"},
  };
  for (const auto& c : cases) {
    // The whole-file function is held to the same answer first, so a failure below points at the
    // feeding in pieces.
    ASSERT_EQ(last_complete_progress_line(c.bytes), c.line) << c.name;
    // A piece of size() + 1 takes the file in one feed. The odd sizes cut two-byte units apart, so
    // ProgressLines has to keep the spare byte until the next feed.
    for (std::size_t piece : {c.bytes.size() + 1, std::size_t{1}, std::size_t{3}, std::size_t{7}}) {
      ProgressLines lines;
      for (std::size_t at = 0; at < c.bytes.size(); at += piece)
        lines.feed(std::string_view(c.bytes).substr(at, piece));
      EXPECT_EQ(lines.last_line(), c.line) << c.name << ", pieces of " << piece;
    }
  }
}

TEST(ProgressLines, AnOverlongOrPartlySkippedLineReadsAsEmpty) {
  // With its LF the line is kMaxProgressLineBytes / 2 units of two bytes, which does not pass the
  // limit, so it is kept whole.
  const std::string longest = utf16(std::u16string(kMaxProgressLineBytes / 2 - 1, u'a') + u"\n");
  ProgressLines lines;
  lines.feed(utf16(u"copy\t1\t2\n") + longest);
  EXPECT_EQ(lines.last_line(), std::string(kMaxProgressLineBytes / 2 - 1, 'a') + "\n");

  // This many letters take twice the limit in bytes. With no LF yet, the previous line remains the
  // answer.
  lines.feed(utf16(std::u16string(kMaxProgressLineBytes, u'b')));
  EXPECT_EQ(lines.last_line(), std::string(kMaxProgressLineBytes / 2 - 1, 'a') + "\n") << "not complete yet";
  // The LF ends the overlong line, which now reads as a bare line end; read_progress_line refuses
  // that, so no cut-off text is reported. What follows the LF starts a new line as usual.
  lines.feed(utf16(u"\ncopy\t2\t2"));
  EXPECT_EQ(lines.last_line(), "\n");
  lines.feed(utf16(u"\n"));
  EXPECT_EQ(lines.last_line(), "copy\t2\t2\n");

  lines.feed(utf16(u"copy\t3"));
  lines.feed("\x01");  // half a unit, then bytes passed over
  // The half unit must be dropped here. Kept, it would shift the next bytes by one and their line
  // ends would not be recognised.
  lines.skip();
  // The text up to the first LF belongs to the broken line. The line after it is whole and reads
  // normally.
  lines.feed(utf16(u"\t2\ncopy\t4\t4\n"));
  EXPECT_EQ(lines.last_line(), "copy\t4\t4\n");
  // Even right after a complete line, a skip leaves the start of the next one unknown, so "t5"
  // must not pass for a phase.
  lines.skip();
  lines.feed(utf16(u"t5\t5\n"));
  EXPECT_EQ(lines.last_line(), "\n") << "its start was passed over";
}

// Reading resumes at from while the unread part fits the window. Otherwise it starts one window
// before the end, rounded up to an even offset so that code units stay whole.
TEST(ProgressReadStart, FromWhereItStoppedOrTheEvenStartOfTheWindow) {
  struct Case {
    std::uint64_t from, size, start;
  };
  // One byte over the window would start at 1, which is rounded up to 2; two bytes over gives 2
  // directly. In the last case the file is shorter than from, and the subtraction must not wrap:
  // the start stays at 20.
  const Case cases[] = {
      {0, 0, 0},
      {0, kProgressWindow, 0},
      {10, 10 + kProgressWindow, 10},
      {0, kProgressWindow + 1, 2},
      {0, kProgressWindow + 2, 2},
      {5, 600'000'001, 600'000'002 - kProgressWindow},
      {20, 10, 20},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(progress_read_start(c.from, c.size), c.start) << c.from << " " << c.size;
  }
}

// No report means the line is refused as a whole; there is no partly filled one.
struct ProgressCase {
  const char* line;
  std::optional<ProgressReport> report;
};

TEST(ReadProgressLine, ThreeFieldsWithTwoNumbers) {
  // The mark and the line end are removed, but the phase is not trimmed and may be empty. The
  // numbers follow the rules of read_u32: "+1" passes, while " 1", "-1", an empty field and
  // 4294967296 do not. A fourth field is refused, not ignored.
  const ProgressCase cases[] = {
      {"copy\t3\t10\n", ProgressReport{"copy", 3, 10}},
      {"copy\t3\t10\r\n", ProgressReport{"copy", 3, 10}},
      {"\xEF\xBB\xBF"
       "checking\t0\t0\n",
       ProgressReport{"checking", 0, 0}},
      {"Копирование файлов\t+1\t4294967295\n", ProgressReport{"Копирование файлов", 1, 4294967295u}},
      {"\t1\t2\n", ProgressReport{"", 1, 2}},
      {" copy \t1\t2\n", ProgressReport{" copy ", 1, 2}},
      {"copy\t3\n", std::nullopt},
      {"copy\t3\t10\t11\n", std::nullopt},
      {"copy\t-1\t10\n", std::nullopt},
      {"copy\t 1\t10\n", std::nullopt},
      {"copy\t1\t4294967296\n", std::nullopt},
      {"copy\t\t10\n", std::nullopt},
      {"\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(read_progress_line(c.line), c.report) << c.line;
}

TEST(ProgressReport, PayloadMembersInOrder) {
  // Dumped text is compared so that the order of the members is fixed too.
  EXPECT_EQ(ProgressReport({"copy", 3, 10}).to_json().dump(), R"({"phase":"copy","completed":3,"total":10})");
}

// The expected value holds either the fields or the exact error text.
struct ResultFileCase {
  const char* name;
  std::string bytes;
  std::expected<ResultFields, std::string> fields;
};

TEST(ReadResultFile, StrictEncodingAndKeyValueLines) {
  // Bytes without the mark or of odd length are damaged, and so is an empty file, yet the mark
  // alone is a valid file with no fields. A lone surrogate has an error of its own, unlike in
  // progress lines, where it is replaced. Keys and values keep their spaces and case, so "status "
  // is not "status".
  const ResultFileCase cases[] = {
      {"empty", "", std::unexpected(std::string(kDamagedResult))},
      {"one byte", "\xFF", std::unexpected(std::string(kDamagedResult))},
      {"utf-8 text", "[result]\nstatus=success\n", std::unexpected(std::string(kDamagedResult))},
      {"utf-16 without mark", utf16(u"status=success\n"), std::unexpected(std::string(kDamagedResult))},
      {"odd length", utf16_with_mark(u"status=success\n") + "x", std::unexpected(std::string(kDamagedResult))},
      {"big-endian mark", "\xFE\xFF" + utf16(u"a=b"), std::unexpected(std::string(kDamagedResult))},
      {"lone surrogate", utf16_with_mark(u"status=success\n\xD800\n"), std::unexpected(std::string(kLoneSurrogate))},
      {"mark only", "\xFF\xFE", ResultFields{}},
      {"section and blank lines ignored", utf16_with_mark(u"[result]\r\n\r\nstatus=success\r\nmessage=Готово\r\n"),
       ResultFields{{"status", "success"}, {"message", "Готово"}}},
      {"split at first equals", utf16_with_mark(u"message=a=b\n"), ResultFields{{"message", "a=b"}}},
      {"nothing trimmed", utf16_with_mark(u"status = success\n"), ResultFields{{"status ", " success"}}},
      {"last repeat wins", utf16_with_mark(u"status=error\nstatus=success\n"), ResultFields{{"status", "success"}}},
      {"keys case-sensitive", utf16_with_mark(u"Status=success\n"), ResultFields{{"Status", "success"}}},
      {"last line without end", utf16_with_mark(u"a=1\nb=2"), ResultFields{{"a", "1"}, {"b", "2"}}},
      {"empty value", utf16_with_mark(u"warning=\n"), ResultFields{{"warning", ""}}},
      {"surrogate pair", utf16_with_mark(u"message=\U0001F600\n"), ResultFields{{"message", "\xF0\x9F\x98\x80"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_result_file(c.bytes), c.fields) << c.name;
}

struct StatusCase {
  const char* name;
  ResultFields fields;
  std::uint32_t exit_code;
  bool accepted;
};

TEST(EngineResultFromFields, StatusMustAgreeWithExitCode) {
  // Only "success" with 0 and "error" with a nonzero code agree. The status is compared exactly,
  // so "Success" and "success " count as no match even with exit code 0.
  const StatusCase cases[] = {
      {"success with 0", {{"status", "success"}}, 0, true},
      {"error with 3", {{"status", "error"}}, 3, true},
      {"error with 0", {{"status", "error"}}, 0, false},
      {"success with 2", {{"status", "success"}}, 2, false},
      {"missing with 0", {}, 0, false},
      {"missing with 2", {}, 2, false},
      {"other text", {{"status", "Success"}}, 0, false},
      {"padded", {{"status", "success "}}, 0, false},
  };
  for (const auto& c : cases) {
    const auto result = engine_result(c.fields, c.exit_code);
    EXPECT_EQ(result.has_value(), c.accepted) << c.name;
    if (!result) {
      // A missing, unknown or contradicting status gives the same error text.
      EXPECT_EQ(result.error(), kStatusMismatch) << c.name;
    }
  }
}

TEST(EngineResultFromFields, FillsEveryMemberInPageOrder) {
  // The unreadable count "abc" becomes 0 without failing the result. The platform field is not
  // taken over from the file, so it stays empty in the output.
  const ResultFields fields{
      {"status", "error"},     {"message", "Нет места"},     {"changes", "partial"}, {"game_root", "D:\\Game"},
      {"warning", "w"},        {"installed_version", "1.1"}, {"gender", "feminine"}, {"unrestorable_count", "abc"},
      {"missing_files", "12"}, {"platform", "ignored"}};
  const auto result = engine_result(fields, 3);
  ASSERT_TRUE(result);
  // game_root comes out as path, and valid is false because the status is error.
  EXPECT_EQ(result->to_json().dump(),
            R"({"status":"error","message":"Нет места","changes":"partial","path":"D:\\Game","valid":false,)"
            R"("platform":"","warning":"w","installedVersion":"1.1","gender":"feminine","unrestorableCount":0,)"
            R"("missingFiles":12})");
  // "+7" is read as 7, and the absent missing_files counts as 0. Success alone makes the result
  // valid.
  const auto counted = engine_result({{"status", "success"}, {"unrestorable_count", "+7"}}, 0);
  ASSERT_TRUE(counted);
  EXPECT_TRUE(counted->valid);
  EXPECT_EQ(counted->unrestorable_count, 7u);
  EXPECT_EQ(counted->missing_files, 0u);
}

// Cyrillic "я" takes two bytes in UTF-8, so 375 of them make 750 bytes.
std::string repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// The two checks have separate expectations because each looks at its own part: a wrong operation
// or gender leaves the texts allowed, and the other way round.
struct TextsCase {
  const char* name;
  std::string operation;
  std::string game_folder;
  std::string gender;
  bool parameters_allowed;
  bool texts_allowed;
};

TEST(RequestChecks, OperationGenderAndTexts) {
  // The limit counts bytes, not characters: "D:\" and 747 letters make exactly 750. Control
  // characters are refused up to U+009F, and U+00A0 is the first allowed after them. The NUL case
  // gives its length because a plain literal would end at the NUL.
  const TextsCase cases[] = {
      {"install", "install", "D:\\Games\\Example", "", true, true},
      {"inspect feminine", "inspect", "D:\\Games\\Example", "feminine", true, true},
      {"uninstall masculine", "uninstall", "D:\\My Games\\Пример", "masculine", true, true},
      {"capital operation", "Install", "D:\\G", "", false, true},
      {"capital gender", "install", "D:\\G", "Feminine", false, true},
      {"unknown operation", "repair", "D:\\G", "", false, true},
      {"quote", "install", "D:\\G\"x", "", true, false},
      {"tab", "install", "D:\\G\tx", "", true, false},
      {"line feed", "install", "D:\\G\nx", "", true, false},
      {"nul", "install", std::string("D:\\G\0x", 5), "", true, false},
      {"delete", "install", "D:\\G\x7Fx", "", true, false},
      {"next line U+0085", "install", "D:\\G\xC2\x85x", "", true, false},
      {"U+009F", "install", "D:\\G\xC2\x9Fx", "", true, false},
      {"U+00A0 allowed", "install", "D:\\G\xC2\xA0x", "", true, true},
      {"750 bytes", "install", "D:\\" + std::string(747, 'a'), "", true, true},
      {"751 bytes", "install", "D:\\" + std::string(748, 'a'), "", true, false},
      {"750 bytes of cyrillic", "install", repeat("я", 375), "", true, true},
      {"751 bytes of cyrillic and latin", "install", repeat("я", 375) + "a", "", true, false},
  };
  for (const auto& c : cases) {
    const EngineRequest request{"e.exe", c.operation, c.game_folder, c.gender, false, false};
    EXPECT_EQ(has_allowed_parameters(request), c.parameters_allowed) << c.name;
    EXPECT_EQ(has_allowed_texts(request), c.texts_allowed) << c.name;
  }
}

TEST(JobFolderName, ProcessIdAndCounter) {
  // The second counter does not fit in 32 bits, so it would come out changed if it were narrowed
  // on the way.
  EXPECT_EQ(job_folder_name(4242, 0), "lumetra-installer-4242-0");
  EXPECT_EQ(job_folder_name(7, 123456789012ull), "lumetra-installer-7-123456789012");
}

struct EngineLineCase {
  const char* name;
  std::string job_folder;
  std::string game_folder;
  bool removal_worker;
  std::string line;
};

TEST(EngineCommandLine, SwitchesJobFolderAndRecoveryFolder) {
  // A space or tab puts quotes around the whole argument, /JOB= included. The _?= part comes last
  // and stays unquoted even with spaces. It is the only place the game folder appears, and only
  // for a removal worker. The folder's own trailing backslash is kept, which gives two before
  // .RUSIK.
  const EngineLineCase cases[] = {
      {"plain temporary folder", "C:\\Temp\\lumetra-installer-5-0", "D:\\Games\\Example", false,
       "\"C:\\Engine\\engine.exe\" /S /WORKER /JOB=C:\\Temp\\lumetra-installer-5-0"},
      {"temporary folder with a space", "C:\\Users\\Ivan Petrov\\Temp\\lumetra-installer-5-1", "D:\\G", false,
       "\"C:\\Engine\\engine.exe\" /S /WORKER \"/JOB=C:\\Users\\Ivan Petrov\\Temp\\lumetra-installer-5-1\""},
      {"temporary folder with a tab", "C:\\a\tb\\lumetra-installer-5-2", "D:\\G", false,
       "\"C:\\Engine\\engine.exe\" /S /WORKER \"/JOB=C:\\a\tb\\lumetra-installer-5-2\""},
      {"removal worker, folder with spaces", "C:\\Temp\\lumetra-installer-5-3", "D:\\My Games\\Example", true,
       "\"C:\\Engine\\engine.exe\" /S /WORKER /JOB=C:\\Temp\\lumetra-installer-5-3 _?=D:\\My Games\\Example\\.RUSIK"},
      {"removal worker keeps a trailing backslash", "C:\\T\\j", "D:\\Game\\", true,
       "\"C:\\Engine\\engine.exe\" /S /WORKER /JOB=C:\\T\\j _?=D:\\Game\\\\.RUSIK"},
  };
  for (const auto& c : cases) {
    const auto arguments = engine_arguments(c.job_folder, c.game_folder, c.removal_worker);
    // The arguments are joined before comparing, so this covers their order and the quoting
    // together.
    EXPECT_EQ(platform::windows_command_line("C:\\Engine\\engine.exe", arguments), c.line) << c.name;
  }
}

// A start refused by application control names it and what the author
// must do; every other failure keeps the plain form. The system text ends
// both.
TEST(EngineStartFailure, ApplicationControlIsToldApart) {
  struct Case {
    std::string text;
    bool blocked;
  };
  // The number has to match as a whole: 12600 and 45510 merely begin with listed codes. Nor is it
  // a range, since 4559 and 4580 count but 4560 does not. Empty text gives the plain opening
  // alone.
  const Case cases[] = {
      {"This program is blocked by group policy. (os error 1260)", true},
      {"An Application Control policy has blocked this file. (os error 4551)", true},
      {"Smart App Control blocked it (os error 4556)", true},
      {"(os error 4558)", true},
      {"(os error 4559)", true},
      {"(os error 4580)", true},
      {"(os error 4582)", true},
      {"The system cannot find the file specified. (os error 2)", false},
      {"The requested operation requires elevation. (os error 740)", false},
      {"(os error 12600)", false},
      {"(os error 45510)", false},
      {"(os error 4560)", false},
      {"", false},
  };
  for (const Case& c : cases) {
    const std::string said = engine_start_failure(c.text);
    const std::string_view start = c.blocked ? kBlockedByApplicationControl : kEngineStartFailed;
    EXPECT_EQ(said, std::string(start) + c.text) << c.text;
  }
}

}  // namespace
}  // namespace installer
