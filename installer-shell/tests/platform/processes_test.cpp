/*
 * Drives start_hidden, ChildProcess, file locks and end_tree with a real probe program that its
 * arguments tell how to behave. The first three name a record file, an exit code and either a
 * delay or a word such as "gate"; the probe answers through files named after the record and
 * through its exit code. A gated probe stays alive until open_gate is called, so its running state
 * can be checked without racing its end. The waits have limits, so a silent probe fails a test
 * instead of hanging it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/file_lock.h"
#include "platform/files.h"
#include "platform/process_list.h"
#include "platform/processes.h"
#include "support/test_folder.h"

namespace installer::platform {
namespace {

using ScratchFolder = installer::test_support::TestFolder;

std::string probe_program() { return path_text(std::filesystem::current_path() / ARGUMENT_PROBE); }

// Polls every 10 ms for up to 20 s.
std::expected<std::uint32_t, std::string> wait_for_exit(ChildProcess& child) {
  for (int i = 0; i < 2000; ++i) {
    // The answer has two layers: an error means the poll failed, an empty optional that the child
    // still runs. The test below asks whether the optional is filled, so exit code 0 ends the wait
    // too.
    auto exited = child.poll_exit_code();
    if (!exited) return std::unexpected(exited.error());
    if (*exited) return **exited;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::unexpected(std::string("probe did not end"));
}

// An unreadable record gives no lines, so a caller has to check the count before it indexes. The
// newlines are dropped.
std::vector<std::string> recorded_lines(const std::filesystem::path& record) {
  const auto bytes = read_file(record);
  std::vector<std::string> lines;
  if (!bytes) return lines;
  std::istringstream in(*bytes);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<ProgramArgument> probe_arguments(const std::filesystem::path& record, int exit_code, int delay_ms,
                                             std::vector<ProgramArgument> more) {
  // The probe reads these three by position, so the arguments under test have to come after them.
  std::vector<ProgramArgument> arguments{{path_text(record)}, {std::to_string(exit_code)}, {std::to_string(delay_ms)}};
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

struct ArgumentCase {
  // Becomes the end of the test's name, so it has to be unique and made of letters, digits and
  // underscores.
  const char* name;
  std::vector<ProgramArgument> arguments;
  std::vector<std::string> received;  // after the three probe arguments
};

// Holds nothing itself; TEST_P needs it to hand each ArgumentCase to the test.
class StartHidden : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(StartHidden, ChildReceivesArgumentTexts) {
  const ArgumentCase& c = GetParam();
  ScratchFolder folder("processes-test");
  // Cyrillic letters and spaces in the record's own name put the first argument to the test as
  // well.
  const auto record = folder.path() / to_path("запись с пробелом.txt");
  auto child = start_hidden(probe_program(), probe_arguments(record, 0, 0, c.arguments));
  ASSERT_TRUE(child) << child.error();
  // The record is read only after the child has ended, when all its lines are written.
  ASSERT_EQ(wait_for_exit(*child), 0u);
  auto lines = recorded_lines(record);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], path_text(record));
  // Drops record, exit code and delay, which leaves the case's own arguments.
  lines.erase(lines.begin(), lines.begin() + 3);
  EXPECT_EQ(lines, c.received);
}

#ifdef _WIN32
// A verbatim argument reaches the Windows command line unquoted, so the
// child's parser splits it at the space.
const ArgumentCase kVerbatimArgumentCase{
    "verbatim_argument", {{"_?=D:\\My Games\\.RUSIK", true}}, {"_?=D:\\My", "Games\\.RUSIK"}};
#else
// Outside Windows arguments travel as separate strings with no command line to split, so the same
// flag leaves the space inside one argument.
const ArgumentCase kVerbatimArgumentCase{
    "verbatim_argument", {{"_?=D:\\My Games\\.RUSIK", true}}, {"_?=D:\\My Games\\.RUSIK"}};
#endif

// The quote case ends in a backslash because Windows reads a backslash before a quote as an
// escape: in a quoted argument it must be doubled, or the closing quote would become part of the
// text.
INSTANTIATE_TEST_SUITE_P(Cases, StartHidden,
                         ::testing::Values(ArgumentCase{"engine_switches",
                                                        {{"/S"}, {"/WORKER"}, {"/JOB=C:\\Temp\\lumetra-installer-1-0"}},
                                                        {"/S", "/WORKER", "/JOB=C:\\Temp\\lumetra-installer-1-0"}},
                                           ArgumentCase{"job_folder_with_space_and_cyrillic",
                                                        {{"/JOB=C:\\Users\\Иван Петров\\Temp\\x"}},
                                                        {"/JOB=C:\\Users\\Иван Петров\\Temp\\x"}},
                                           ArgumentCase{
                                               "quote_and_trailing_backslash", {{"a \"b\" c\\"}}, {"a \"b\" c\\"}},
                                           kVerbatimArgumentCase),
                         [](const auto& info) { return std::string(info.param.name); });

// Arguments of a probe that ends with `exit_code` once open_gate(record)
// has been called.
std::vector<ProgramArgument> gated_probe_arguments(const std::filesystem::path& record, int exit_code) {
  // "gate" stands where probe_arguments puts the delay, so the probe's life depends on a file and
  // not on time.
  return {{path_text(record)}, {std::to_string(exit_code)}, {"gate"}};
}

// concat adds to the file name, so record.txt gives record.txt.go beside it. The file is empty, as
// its presence is the signal. A failed ASSERT here leaves this function only; the calling test
// goes on.
void open_gate(const std::filesystem::path& record) {
  ASSERT_TRUE(write_file(std::filesystem::path(record).concat(".go"), ""));
}

TEST(StartHiddenExit, ReportsExitCodesAndRunningState) {
  ScratchFolder folder("processes-test");
  // 0 must not be mistaken for "still running", and 200 lies above 127 yet within the 8 bits a
  // POSIX exit status keeps.
  for (const int code : {0, 3, 200}) {
    const auto record = folder.path() / ("record-" + std::to_string(code) + ".txt");
    auto child = start_hidden(probe_program(), gated_probe_arguments(record, code));
    ASSERT_TRUE(child) << child.error();
    // Asked before the gate opens, so the child cannot have ended, however slow this process is.
    const auto first = child->poll_exit_code();
    ASSERT_TRUE(first) << first.error();
    EXPECT_FALSE(first->has_value()) << "a child waiting for its gate is still running";
    open_gate(record);
    EXPECT_EQ(wait_for_exit(*child), static_cast<std::uint32_t>(code));
    // Asking again after the end keeps answering the same code.
    const auto again = child->poll_exit_code();
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, std::optional<std::uint32_t>(code));
  }
}

// A wait limited far beyond the child's life ends with its exit code, not
// with "still running"; a short limit on a running child ends with nullopt.
TEST(StartHiddenExit, WaitEndsWithTheChildsExit) {
  ScratchFolder folder("processes-test");
  const auto record = folder.path() / "record.txt";
  auto child = start_hidden(probe_program(), gated_probe_arguments(record, 5));
  ASSERT_TRUE(child) << child.error();
  // The gate is still closed, so these 20 ms have to run out.
  const auto running = child->wait_exit_code(std::chrono::milliseconds(20));
  ASSERT_TRUE(running) << running.error();
  EXPECT_FALSE(running->has_value()) << "a child waiting for its gate is still running";
  open_gate(record);
  const auto ended = child->wait_exit_code(std::chrono::seconds(60));
  ASSERT_TRUE(ended) << ended.error();
  EXPECT_EQ(*ended, std::optional<std::uint32_t>(5));
  // A second wait must give the remembered code. value_or turns an error into an empty optional,
  // which then differs from 5 and fails the check.
  EXPECT_EQ(child->wait_exit_code(std::chrono::seconds(60)).value_or(std::nullopt), std::optional<std::uint32_t>(5));
}

// The process id a probe started with "gate-pid" wrote, once it is there
// (20 s at most).
std::optional<std::uint32_t> recorded_pid(const std::filesystem::path& record) {
  const auto pid_file = std::filesystem::path(record).concat(".pid");
  for (int i = 0; i < 2000; ++i) {
    const auto text = read_file(pid_file);
    // A file that exists but is still empty counts as not written yet.
    if (text && !text->empty()) return static_cast<std::uint32_t>(std::stoul(*text));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return std::nullopt;
}

// True once the process has gone (20 s at most); an ended process whose
// entry is still kept for its parent has no image any more.
bool process_ends(std::uint32_t pid) {
  // Goes by the id alone, since a grandchild has no ChildProcess here to wait on.
  for (int i = 0; i < 2000; ++i) {
    if (!process_image_path(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Takes the lock to find out and lets go on return, so asking leaves a free lock free. An error
// counts as not free.
bool lock_is_free(const std::filesystem::path& path) {
  const auto lock = try_lock_file(path);
  return lock && lock->has_value();
}

TEST(FileLock, IsHeldOnceUntilLetGo) {
  ScratchFolder folder("file-lock-test");
  const auto path = folder.path() / "game.lock";
  // Three outcomes: an error, an empty optional when someone else holds the lock, or the held lock
  // itself.
  auto first = try_lock_file(path);
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(first->has_value());
  // The second try comes from the same process, so holders must be told apart within one process
  // too. POSIX record locks set with fcntl belong to the whole process and would be granted again
  // here.
  const auto second = try_lock_file(path);
  ASSERT_TRUE(second) << second.error();
  EXPECT_FALSE(second->has_value()) << "a held lock is not taken a second time";
  first->reset();
  EXPECT_TRUE(lock_is_free(path)) << "let go, the lock can be taken again";

  // Removed by its holder, the file goes; the next holder makes it anew.
  auto removed = try_lock_file(path);
  ASSERT_TRUE(removed && removed->has_value());
  (*removed)->remove();
  EXPECT_FALSE(std::filesystem::exists(path));
  auto anew = try_lock_file(path);
  ASSERT_TRUE(anew && anew->has_value());
  EXPECT_TRUE(std::filesystem::exists(path));
  // The file made anew must be a working lock, not just a file in the right place.
  EXPECT_FALSE(lock_is_free(path));
  (*anew)->remove();
}

TEST(FileLock, AChildStartedWithItHoldsItUntilItEnds) {
  ScratchFolder folder("file-lock-test");
  const auto path = folder.path() / "game.lock";
  const auto record = folder.path() / "record.txt";
  // Declared outside the block so that the child outlives this process's lock, which is let go at
  // the closing brace.
  std::optional<ChildProcess> child;
  {
    auto lock = try_lock_file(path);
    ASSERT_TRUE(lock && lock->has_value());
    // `&**lock` unwraps the expected and then the optional to reach the lock's address. The lock
    // has to be alive during this call.
    auto started = start_hidden(probe_program(), gated_probe_arguments(record, 0), ChildStart{.lock = &**lock});
    ASSERT_TRUE(started) << started.error();
    child.emplace(std::move(*started));
  }
  // This process has let go: the child alone holds it now.
  EXPECT_FALSE(lock_is_free(path));
  open_gate(record);
  // The child must have ended before the next check, as its end is what frees the lock.
  EXPECT_EQ(wait_for_exit(*child), 0u);
  EXPECT_TRUE(lock_is_free(path)) << "the lock goes with the child";
}

TEST(FileLock, AChildStartedWithoutItDoesNotHoldIt) {
  ScratchFolder folder("file-lock-test");
  const auto path = folder.path() / "game.lock";
  const auto record = folder.path() / "record.txt";
  auto lock = try_lock_file(path);
  ASSERT_TRUE(lock && lock->has_value());
  // Started while the lock is held, so a handle that leaked into children would reach this one.
  // The child then waits at its gate during the check, so a free lock cannot be explained by its
  // having ended.
  auto child = start_hidden(probe_program(), gated_probe_arguments(record, 0));
  ASSERT_TRUE(child) << child.error();
  lock->reset();
  EXPECT_TRUE(lock_is_free(path)) << "only a child given the lock holds it";
  open_gate(record);
  EXPECT_EQ(wait_for_exit(*child), 0u);
}

TEST(EndTree, EndsTheChildAndWhatItStarted) {
  ScratchFolder folder("processes-test");
  const auto record = folder.path() / "record.txt";
  // "tree" makes the probe start a child of its own, whose record is record.txt.child; that one's
  // id is therefore read from record.txt.child.pid.
  const std::vector<ProgramArgument> arguments{{path_text(record)}, {"0"}, {"tree"}};
  auto child = start_hidden(probe_program(), arguments, ChildStart{.own_tree = true});
  ASSERT_TRUE(child) << child.error();
  const auto grandchild = recorded_pid(std::filesystem::path(record).concat(".child"));
  ASSERT_TRUE(grandchild) << "the probe's own child never started";
  // Without this check process_ends below would also pass for a process that was already gone
  // before end_tree.
  ASSERT_TRUE(process_image_path(*grandchild)) << "the grandchild runs";

  const auto ended = child->end_tree();
  ASSERT_TRUE(ended) << ended.error();
  // Which code an ended child reports is left open; the test asks only that there is one.
  const auto code = child->wait_exit_code(std::chrono::seconds(60));
  ASSERT_TRUE(code) << code.error();
  EXPECT_TRUE(code->has_value()) << "the child has ended";
  EXPECT_TRUE(process_ends(*grandchild)) << "the grandchild has ended with it";
  // Neither wrote its record: both were ended while waiting at their gates.
  EXPECT_FALSE(std::filesystem::exists(record));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(record).concat(".child")));
  EXPECT_TRUE(child->end_tree()) << "ending an ended tree is no error";
}

TEST(StartHiddenFailure, MissingProgramGivesSystemText) {
  ScratchFolder folder("processes-test");
  const auto missing = path_text(folder.path() / "no-such-engine.exe");
  const auto child = start_hidden(missing, std::vector<ProgramArgument>{{"/S"}});
  ASSERT_FALSE(child);
  // Error 2 means "no such file" both as a Windows error code and as a POSIX errno, so one
  // expectation serves both.
  EXPECT_TRUE(child.error().ends_with("(os error 2)")) << child.error();
}

TEST(CurrentProcessId, IsStableAndNotZero) {
  EXPECT_NE(current_process_id(), 0u);
  EXPECT_EQ(current_process_id(), current_process_id());
}

}  // namespace
}  // namespace installer::platform
