/*
 * Runs the process snapshot, the image lookup and start_program against real processes: this test
 * itself and two probe programs found from the current folder. A started program is watched from
 * outside, by its image in the snapshot and by a file it writes, both polled with a time limit.
 * The tests that copy a probe do so into their own TestFolder, and where that copy runs it has to
 * end before the folder is removed.
 */
#include "platform/process_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/directories.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "support/test_folder.h"

namespace installer::platform {
namespace {

using installer::test_support::TestFolder;

// An unresolved path becomes "?", which equals no absolute path, so a wait for it runs out instead
// of matching some process.
std::string final_text(const std::filesystem::path& path) { return final_path(path_text(path)).value_or("?"); }

// Waits up to `limit` for a process whose image is `program`.
std::optional<std::uint32_t> wait_for_process_of(const std::filesystem::path& program,
                                                 std::chrono::seconds limit = std::chrono::seconds(20)) {
  // Both sides of the comparison go through final_path, so two spellings it resolves to one text
  // count as the same program.
  const std::string wanted = final_text(program);
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    const auto entries = list_processes();
    // A failed snapshot ends the wait at once; only a missing process is worth another round.
    if (!entries) return std::nullopt;
    for (const auto& entry : *entries) {
      // A process may end between the snapshot and this lookup, so an entry without an image is
      // passed over.
      const auto image = process_image_path(entry.id);
      if (image && final_path(path_text(*image)) == wanted) return entry.id;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

// Polls 200 times, 50 ms apart, so for about 10 s.
std::optional<std::string> wait_for_file(const std::filesystem::path& file) {
  for (int i = 0; i < 200; ++i) {
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The iterators read past the stream's own state, so `in` tells whether the file opened. A
    // file that is there may still be empty, hence the wait for a newline.
    if (in && !text.empty() && text.find('\n') != std::string::npos) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

TEST(HresultText, Win32CodesInTheWin32FacilityEightUpperCaseDigits) {
  // A plain Win32 code goes into the low 16 bits below 0x80070000: 1450 is 0x5AA, which gives
  // 0x800705AA. Zero stays zero, as success has no facility to add.
  const std::pair<std::uint32_t, std::string_view> cases[] = {
      {0, "0x00000000"},    {5, "0x80070005"},           {8, "0x80070008"},
      {1450, "0x800705AA"}, {0x8007000Eu, "0x8007000E"},  // already an HRESULT
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(hresult_text(code), text) << code;
}

TEST(ProcessList, SnapshotHoldsThisProcessWithItsNameAndImage) {
  const auto entries = list_processes();
  ASSERT_TRUE(entries.has_value()) << entries.error();
  const auto self = std::ranges::find(*entries, current_process_id(), &ProcessEntry::id);
  ASSERT_NE(self, entries->end());
  const auto image = process_image_path(self->id);
  ASSERT_TRUE(image.has_value());
  // The snapshot gives the file name alone, without its folder.
  EXPECT_EQ(self->executable_name, path_text(image->filename()));
  EXPECT_TRUE(final_path(path_text(*image)).has_value());
}

// 0xFFFFFFF1 is odd and far above 2^22, so it can be an id on neither system.
TEST(ProcessList, NoImageForAProcessThatDoesNotExist) {
  // Process ids are multiples of four on Windows and below 2^22 on Linux.
  EXPECT_FALSE(process_image_path(0xFFFFFFF1u).has_value());
}

TEST(ProcessList, StartedProgramRunsInItsFolderWithoutArgumentsAndIsSeen) {
  TestFolder folder("process-list");
  const auto game_folder = folder.path() / "bin";
  std::filesystem::create_directories(game_folder);
  const auto program = game_folder / "Game.exe";
  // The copy has a path of its own, so another running probe cannot be taken for this one.
  std::filesystem::copy_file(std::filesystem::current_path() / PROCESS_PROBE, program);
  std::filesystem::permissions(program, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);

  const auto started = start_program(program, game_folder);
  ASSERT_TRUE(started.has_value()) << started.error();

  // Looked for before the note is read: the probe lives for about four seconds, while its note
  // stays on disk.
  EXPECT_TRUE(wait_for_process_of(program).has_value());
  const auto note = wait_for_file(path_text(program) + ".started");
  ASSERT_TRUE(note.has_value());
  // The note is the working folder, a newline and argc, so the text before the first newline is
  // the folder.
  const std::string working_folder = note->substr(0, note->find('\n'));
  EXPECT_EQ(final_path(working_folder), final_path(path_text(game_folder)));
  EXPECT_EQ(note->substr(note->find('\n') + 1), "1");    // argv holds the program alone
  std::this_thread::sleep_for(std::chrono::seconds(5));  // let it end before the folder goes
}

TEST(ProcessList, ArgumentsReachTheStartedProgramAsTheyAre) {
  TestFolder folder("process-list");
  const std::string record = path_text(folder.path() / "record.txt");
  // The probe takes the first three as record file, exit code and delay. The others hold what
  // command-line quoting could change: a space, backslashes and a quote.
  const std::string arguments[] = {record, "0", "0", "two words", "Z:\\dir\\x.exe", "a\"quote"};
  const auto started = start_program(std::filesystem::absolute(ARGUMENT_PROBE), folder.path(), arguments);
  ASSERT_TRUE(started.has_value()) << started.error();
  const auto note = wait_for_file(record);
  ASSERT_TRUE(note.has_value());
  EXPECT_EQ(*note, record + "\n0\n0\ntwo words\nZ:\\dir\\x.exe\na\"quote\n");
}

TEST(ProcessList, StartingAMissingProgramGivesTheSystemText) {
  TestFolder folder("process-list");
  const auto started = start_program(folder.path() / "absent.exe", folder.path());
  ASSERT_FALSE(started.has_value());
  // The system's number is left open; the test asks only that the text carries one.
  EXPECT_NE(started.error().find("(os error "), std::string::npos) << started.error();
}

TEST(ProcessList, StartingInAMissingFolderFails) {
  TestFolder folder("process-list");
  const auto program = folder.path() / "Game.exe";
  std::filesystem::copy_file(std::filesystem::current_path() / PROCESS_PROBE, program);
  std::filesystem::permissions(program, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
  // The program itself exists and may be run, so the missing working folder is what makes the
  // start fail.
  const auto started = start_program(program, folder.path() / "gone");
  ASSERT_FALSE(started.has_value());
  EXPECT_NE(started.error().find("(os error "), std::string::npos) << started.error();
}

}  // namespace
}  // namespace installer::platform
