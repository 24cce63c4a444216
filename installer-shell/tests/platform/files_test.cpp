// Reads of files the shell does not own: only regular files, never a
// blocking open or read, never a path cut short at a NUL; and the job
// folder's removal that follows no link.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/temp_files.h"
#include "support/test_folder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace installer::platform {
namespace {

using ScratchFolder = installer::test_support::TestFolder;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The read runs on a thread of its own; a read that blocks fails the test
// after a few seconds instead of hanging it, and `unblock` then frees it.
template <class Read>
auto answered_in_time(Read read, const std::function<void()>& unblock) {
  // The async launch policy forces a separate thread. The future's destructor waits for that
  // thread, so a timeout alone could not end the test while the read still hangs.
  auto pending = std::async(std::launch::async, read);
  if (pending.wait_for(10s) != std::future_status::ready) {
    ADD_FAILURE() << "the read blocked";
    // This has to come before get(), which waits with no limit of its own.
    unblock();
  }
  return pending.get();
}

// The limit is 1 << 20, or 1048576 bytes, far above what these tests write. An error means the
// read was refused, while an empty optional means the file was larger than the limit.
std::expected<std::optional<std::string>, std::string> read_at_most(const fs::path& path) {
  return read_file_at_most(path, 1 << 20);
}

// The callback picks the offset at which the tail begins; offset 0 makes the tail the whole file,
// so both readers can be tried on the same paths.
std::expected<FileTail, std::string> read_from_start(const fs::path& path) {
  return read_file_tail(path, [](const FileState&) { return std::uint64_t{0}; });
}

#ifndef _WIN32
// A named pipe no one writes to: a blocking open waits for a writer, a
// blocking read for data. Opening its write end lets such a read go on.
TEST(RegularFilesOnly, ANamedPipeIsRefusedWithoutBlocking) {
  ScratchFolder base("files-test");
  const fs::path pipe = base.path() / "result.ini";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Opening with O_NONBLOCK for writing fails at once if nobody reads the pipe, so this helper
  // cannot hang either. Closing the writer again gives a waiting read its end of file.
  const auto unblock = [&] {
    const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
  };
  const auto whole = answered_in_time([&] { return read_at_most(pipe); }, unblock);
  ASSERT_FALSE(whole);
  // The exact text is compared so that a failure of another kind, such as a missing file, does not
  // pass for the refusal of a pipe.
  EXPECT_EQ(whole.error(), system_error_text(EINVAL));
  const auto tail = answered_in_time([&] { return read_from_start(pipe); }, unblock);
  ASSERT_FALSE(tail);
  EXPECT_EQ(tail.error(), system_error_text(EINVAL));

  // A writer that keeps the pipe open makes it no more readable.
  const int writer = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  // With two bytes waiting, a read would find data at once, so the refusal has to come from the
  // kind of file and not from an empty pipe.
  ASSERT_EQ(::write(writer, "x\n", 2), 2);
  EXPECT_FALSE(answered_in_time([&] { return read_at_most(pipe); }, [] {}));
  ::close(writer);
}

// /dev/zero never reports an end of file, so reading until the end would not finish. The expected
// error is the one a pipe gives, which shows that the link's target is judged.
TEST(RegularFilesOnly, ALinkToAnEndlessDeviceIsRefused) {
  ScratchFolder base("files-test");
  fs::create_symlink("/dev/zero", base.path() / "progress.log");
  const auto whole = read_at_most(base.path() / "progress.log");
  ASSERT_FALSE(whole);
  EXPECT_EQ(whole.error(), system_error_text(EINVAL));
  EXPECT_FALSE(read_from_start(base.path() / "progress.log"));
}
#else
// The server end of a pipe no one writes to: a client read would wait.
TEST(RegularFilesOnly, ANamedPipeIsRefusedWithoutBlocking) {
  // The process id keeps two test processes running at once from using the same pipe name.
  const std::wstring name = L"\\\\.\\pipe\\installer-files-test-" + std::to_wstring(::GetCurrentProcessId());
  // An outbound pipe lets the server only write and the client only read, so a client that gets
  // past opening would wait for bytes.
  const HANDLE server = ::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                           PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  // The byte lets a waiting read finish, and the disconnect makes a further read fail instead of
  // waiting again.
  const auto unblock = [&] {
    DWORD wrote = 0;
    ::WriteFile(server, "x", 1, &wrote, nullptr);
    ::DisconnectNamedPipe(server);
  };
  const auto whole = answered_in_time([&] { return read_at_most(fs::path(name)); }, unblock);
  ASSERT_FALSE(whole);
  EXPECT_EQ(whole.error(), system_error_text(ERROR_INVALID_FUNCTION));
  const auto tail = answered_in_time([&] { return read_from_start(fs::path(name)); }, unblock);
  ASSERT_FALSE(tail);
  ::CloseHandle(server);
}

TEST(RegularFilesOnly, ADeviceIsRefused) {
  // NUL answers a read with an immediate end of file, so without a check of its kind it would look
  // like an empty regular file.
  const auto whole = read_at_most(fs::path(L"\\\\.\\NUL"));
  ASSERT_FALSE(whole);
  EXPECT_EQ(whole.error(), system_error_text(ERROR_INVALID_FUNCTION));
}
#endif

#ifdef UNIX_SIDE_FIXTURES
// Entries made on the Unix side before the Windows tests start: a FIFO and
// a link to /dev/zero, seen by the program through Wine's drive mapping.
TEST(RegularFilesOnly, UnixPipeAndDeviceSeenThroughWine) {
  const fs::path fixtures = fs::current_path() / UNIX_SIDE_FIXTURES;
  if (!fs::is_directory(fixtures)) {
    GTEST_SKIP() << "no Unix side here (not under Wine)";
  }
  for (const char* name : {"fifo", "zero-link"}) {
    const auto whole = answered_in_time([&] { return read_at_most(fixtures / name); }, [] {});
    // EXPECT, not ASSERT, lets the second entry be tried even if the first is wrongly read.
    EXPECT_FALSE(whole) << name;
  }
}
#endif

// On Linux a folder can be opened for reading, so a successful open does not yet prove a regular
// file.
TEST(RegularFilesOnly, AFolderIsRefused) {
  ScratchFolder base("files-test");
  EXPECT_FALSE(read_at_most(base.path()));
  EXPECT_FALSE(read_from_start(base.path()));
}

TEST(RegularFilesOnly, APathHoldingANulIsRefusedNotShortened) {
  ScratchFolder base("files-test");
  // This file is what the path below would name if it were cut at the NUL, so a shortened path
  // would read successfully and fail the test.
  write_file(base.path() / "Game", "bytes of another file").value();
  // The length is given because the NUL would otherwise end the string after "Game". The 10
  // characters are four letters, the NUL, "/../" and "x".
  const fs::path cut = base.path() / fs::path(std::string("Game\0/../x", 10));
  const auto whole = read_at_most(cut);
  ASSERT_FALSE(whole);
  // Only the form of the message is checked; the error number may be whichever one the platform
  // gives.
  EXPECT_NE(whole.error().find("(os error "), std::string::npos) << whole.error();
  EXPECT_FALSE(read_from_start(cut));
}

// The limit is inclusive: 100 bytes pass a limit of 100 whole. With a limit of 99 the answer is an
// empty optional rather than a cut text, and it still counts as success, since value() would throw
// on an error.
TEST(ReadFileAtMost, BoundedAndWhole) {
  ScratchFolder base("files-test");
  const fs::path file = base.path() / "manifest";
  write_file(file, std::string(100, 'x')).value();
  EXPECT_EQ(read_file_at_most(file, 100).value(), std::string(100, 'x'));
  EXPECT_EQ(read_file_at_most(file, 99).value(), std::nullopt);
}

TEST(ReadFileHead, TheFirstBytesOrFewerAndOnlyOfRegularFiles) {
  ScratchFolder base("files-test");
  const fs::path file = base.path() / "engine.exe";
  // The fourth byte is a NUL, so the length 5 must be given. Reading all five back with a limit of
  // 64 shows that the head does not stop at a NUL.
  write_file(file, std::string("MZ\x90\0\x03", 5)).value();
  EXPECT_EQ(read_file_head(file, 2).value(), "MZ");
  EXPECT_EQ(read_file_head(file, 64).value(), std::string("MZ\x90\0\x03", 5));
  EXPECT_EQ(read_file_head(file, 0).value(), "");
  write_file(base.path() / "empty", "").value();
  // An empty file is a success with no bytes, which callers can tell apart from the errors for an
  // absent file or a folder below.
  EXPECT_EQ(read_file_head(base.path() / "empty", 2).value(), "");
  EXPECT_FALSE(read_file_head(base.path() / "absent", 2));
  EXPECT_FALSE(read_file_head(base.path(), 2));
}

TEST(ReadFileTail, ReadsFromTheChosenStartToTheSizeSeenAtOpening) {
  ScratchFolder base("files-test");
  const fs::path file = base.path() / "progress.log";
  write_file(file, "0123456789").value();
  std::optional<FileState> seen;
  // The callback receives the state of the opened file before the bytes are read, and its answer
  // sets the start. Keeping a copy lets the test compare it with the state returned.
  const auto tail = read_file_tail(file, [&](const FileState& state) {
    seen = state;
    return std::uint64_t{4};
  });
  ASSERT_TRUE(tail) << tail.error();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->size, 10u);
  EXPECT_EQ(tail->state, *seen);
  EXPECT_EQ(tail->start, 4u);
  // Start 4 in a file of 10 bytes leaves 6, the characters "456789".
  EXPECT_EQ(tail->bytes, "456789");

  // A start past the end is brought back to the size, 50 becoming 10, and gives an empty tail
  // instead of an error.
  const auto beyond = read_file_tail(file, [](const FileState&) { return std::uint64_t{50}; });
  ASSERT_TRUE(beyond);
  EXPECT_EQ(beyond->start, 10u);
  EXPECT_EQ(beyond->bytes, "");
}

TEST(ReadFileTail, IdentityFollowsTheFileNotItsName) {
  ScratchFolder base("files-test");
  const fs::path file = base.path() / "progress.log";
  write_file(file, "first").value();
  const auto first = read_from_start(file).value().state.identity;
  fs::rename(file, base.path() / "moved.log");
  EXPECT_EQ(read_from_start(base.path() / "moved.log").value().state.identity, first);
  // The first file still exists under its new name, so the system cannot hand its identity to this
  // one. Deleting it instead of renaming could allow such reuse.
  write_file(file, "second").value();
  EXPECT_NE(read_from_start(file).value().state.identity, first);
}

constexpr std::string_view kJobFiles[] = {"request.ini", "result.ini", "progress.log"};

// A failed write throws from value(), so a test cannot go on with a folder that is only partly
// filled.
void fill_job_files(const fs::path& folder) {
  for (std::string_view name : kJobFiles) write_file(folder / to_path(name), "job file").value();
}

TEST(RemoveOwnFolder, RemovesTheFilesAndTheFolderItMade) {
  ScratchFolder base("files-test");
  const fs::path job = base.path() / "job";
  // The namespace is spelled out because the path argument also brings
  // std::filesystem::create_directory into the lookup.
  ASSERT_EQ(platform::create_directory(job), DirectoryCreation::created);
  // The identity is taken while the path still names the new folder; removal later compares
  // against it.
  const auto identity = folder_identity(job);
  ASSERT_TRUE(identity);
  fill_job_files(job);
  EXPECT_TRUE(remove_own_folder(job, *identity, kJobFiles));
  EXPECT_FALSE(fs::exists(job));
}

TEST(RemoveOwnFolder, AFolderMovedAwayAndALinkInItsPlaceAreLeftAlone) {
  ScratchFolder base("files-test");
  const fs::path job = base.path() / "job";
  const fs::path elsewhere = base.path() / "elsewhere";
  ASSERT_EQ(platform::create_directory(job), DirectoryCreation::created);
  const auto identity = folder_identity(job);
  ASSERT_TRUE(identity);
  fs::create_directory(elsewhere);
  // Both folders hold the same names, so a removal that went by path alone would delete these
  // files through the link.
  fill_job_files(elsewhere);
  fill_job_files(job);
  fs::rename(job, base.path() / "job-moved");
  std::error_code no_links;
  // The error_code overload lets a system without links skip the test instead of throwing.
  fs::create_directory_symlink(elsewhere, job, no_links);
  if (no_links) GTEST_SKIP() << "no links here (Wine)";
  EXPECT_EQ(folder_identity(job), std::nullopt) << "a link is no folder of ours";

  EXPECT_FALSE(remove_own_folder(job, *identity, kJobFiles));
  for (std::string_view name : kJobFiles) {
    EXPECT_TRUE(fs::exists(elsewhere / to_path(name))) << name;
    // The moved folder still has the right identity but is not at the given path, so its files
    // stay too.
    EXPECT_TRUE(fs::exists(base.path() / "job-moved" / to_path(name))) << name;
  }
  // is_symlink looks at the link itself, whereas exists would follow it to the folder behind.
  EXPECT_TRUE(fs::is_symlink(job));
}

TEST(RemoveOwnFolder, AnotherFolderInItsPlaceIsLeftAlone) {
  ScratchFolder base("files-test");
  const fs::path job = base.path() / "job";
  ASSERT_EQ(platform::create_directory(job), DirectoryCreation::created);
  const auto identity = folder_identity(job);
  ASSERT_TRUE(identity);
  // Moving the folder rather than deleting it keeps its identity in use, so the new one at this
  // path must differ.
  fs::rename(job, base.path() / "job-moved");
  fs::create_directory(job);
  fill_job_files(job);
  EXPECT_FALSE(remove_own_folder(job, *identity, kJobFiles));
  // All three files must survive, so the identity has to be checked before the first deletion.
  for (std::string_view name : kJobFiles) EXPECT_TRUE(fs::exists(job / to_path(name))) << name;
}

TEST(RemoveOwnFolder, ALinkAmongTheFilesIsDeletedNotItsTarget) {
  ScratchFolder base("files-test");
  const fs::path job = base.path() / "job";
  const fs::path outside = base.path() / "outside.txt";
  ASSERT_EQ(platform::create_directory(job), DirectoryCreation::created);
  const auto identity = folder_identity(job);
  ASSERT_TRUE(identity);
  write_file(outside, "keep").value();
  std::error_code no_links;
  fs::create_symlink(outside, job / "result.ini", no_links);
  if (no_links) GTEST_SKIP() << "no links here (Wine)";
  // The link is the only entry here; request.ini and progress.log were never made. Removal still
  // succeeds, so absent names on the list are no failure.
  EXPECT_TRUE(remove_own_folder(job, *identity, kJobFiles));
  EXPECT_FALSE(fs::exists(job));
  EXPECT_EQ(read_file(outside).value(), "keep");
}

}  // namespace
}  // namespace installer::platform
