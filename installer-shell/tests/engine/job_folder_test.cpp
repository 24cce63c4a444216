// Job folder creation at the edges. Runs in a program of its own so that
// the job counter starts at 0 here.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>

#include "engine/engine_job.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "platform/temp_files.h"
#include "support/event_sinks.h"
#include "support/test_folder.h"

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#endif

namespace installer {
namespace {

using test_support::NoEvents;

namespace fs = std::filesystem;

fs::path job_folder(std::uint64_t n) {
  return platform::temporary_folder().value() / job_folder_name(platform::current_process_id(), n);
}

TEST(JobFolder, HundredTakenNamesGiveUpAndTheCounterMovesOn) {
  if (!fs::exists(platform::temporary_folder().value())) GTEST_SKIP() << "no temporary folder";
  // Wine hands out the same few process ids again and again, so folders of
  // an earlier process may carry this process's names.
  for (std::uint64_t n = 0; n <= 100; ++n) fs::remove_all(job_folder(n));
  for (std::uint64_t n = 0; n < 100; ++n) fs::create_directory(job_folder(n));
  NoEvents events;
  // The engine is never reached: the folder cannot be made.
  const EngineRequest request{"no-engine", "inspect", "D:\\G\"", "", false, false};
  const auto exhausted = run_engine_job(events, request);
  ASSERT_FALSE(exhausted);
  EXPECT_EQ(exhausted.error(), kTempFolderUnavailable);

  // Every attempt took a number: the next job gets 100.
  const auto next = run_engine_job(events, request);
  ASSERT_FALSE(next);
  EXPECT_EQ(next.error(), kInvalidGameFolder);
  EXPECT_TRUE(fs::is_directory(job_folder(100)));
  EXPECT_TRUE(fs::is_empty(job_folder(100)));
  for (std::uint64_t n = 0; n <= 100; ++n) fs::remove_all(job_folder(n));
}

// The job counter's next number: a job refused for its folder text leaves
// its empty folder behind, and that folder is the only new one.
std::uint64_t next_job_number() {
  const fs::path temporary = platform::temporary_folder().value();
  std::set<fs::path> before;
  for (const auto& entry : fs::directory_iterator(temporary)) before.insert(entry.path());
  NoEvents events;
  const auto refused = run_engine_job(events, {"no-engine", "inspect", "D:\\G\"", "", false, false});
  EXPECT_FALSE(refused);
  for (std::uint64_t n = 0; n < 100000; ++n) {
    const fs::path name = job_folder(n);
    if (!before.contains(name) && fs::is_directory(fs::symlink_status(name))) {
      fs::remove(name);
      return n + 1;
    }
  }
  ADD_FAILURE() << "the refused job left no folder";
  return 0;
}

// Names already taken by a link (to a folder someone wants written) or by
// a file are passed over like any taken name: never followed, never
// changed. The names are planted from wherever the counter stands, so the
// job meets every one of them whatever ran before it in this program, and
// it gets as far as writing its request: a job folder taken over a link
// would leave that request in the link's target.
TEST(JobFolder, ALinkOrAFileInTheWayIsPassedOverNeverFollowed) {
  const fs::path temporary = platform::temporary_folder().value();
  if (!fs::exists(temporary)) GTEST_SKIP() << "no temporary folder";
  const fs::path victim = temporary / "job-folder-victim";
  fs::remove_all(victim);
  fs::create_directory(victim);
  const std::uint64_t first = next_job_number();
  // Links and files in turn on the next names, then one free name.
  constexpr std::uint64_t kTaken = 20;
  bool links = true;
  for (std::uint64_t k = 0; k <= kTaken; ++k) fs::remove_all(job_folder(first + k));
  for (std::uint64_t k = 0; k < kTaken; ++k) {
    const fs::path name = job_folder(first + k);
    if (k % 2 == 0) {
      std::error_code error;
      fs::create_directory_symlink(victim, name, error);
      if (error) links = false;  // no links here (Wine): a file instead
    }
    if (!fs::is_symlink(name)) {
      ASSERT_TRUE(platform::write_file(name, "keep"));
    }
  }
  NoEvents events;
  const auto result = run_engine_job(events, {"no-engine", "inspect", "D:\\G", "", false, false});
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with(kEngineStartFailed)) << result.error();

  EXPECT_TRUE(fs::is_empty(victim));
  for (std::uint64_t k = 0; k < kTaken; ++k) {
    const fs::path name = job_folder(first + k);
    if (k % 2 == 0 && links) {
      EXPECT_TRUE(fs::is_symlink(name)) << k;
      EXPECT_EQ(fs::read_symlink(name), victim) << k;
    } else {
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name))) << k;
      EXPECT_EQ(platform::read_file(name).value_or(""), "keep") << k;
    }
  }
  // The job's folder is the first free name, a real folder holding the
  // request it wrote.
  const fs::path made = job_folder(first + kTaken);
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(made)));
  EXPECT_TRUE(fs::is_regular_file(made / "request.ini"));
  for (std::uint64_t k = 0; k <= kTaken; ++k) fs::remove_all(job_folder(first + k));
  fs::remove_all(victim);
}

// Runs where TMPDIR names a folder that does not exist (a second
// registration of this program); skipped elsewhere.
TEST(JobFolderCreationError, IsTheSystemText) {
  if (fs::exists(platform::temporary_folder().value())) GTEST_SKIP() << "the temporary folder exists";
  NoEvents events;
  const auto result = run_engine_job(events, {"no-engine", "inspect", "D:\\G", "", false, false});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), platform::system_error_text(2));
}

// Runs where TMPDIR names a file (a third registration of this program): a
// temporary folder nothing can be created in ends the job with the system's
// text before anything else happens.
TEST(JobFolderCreationError, ATemporaryFolderThatIsAFile) {
  const fs::path temporary = platform::temporary_folder().value();
  if (!fs::is_regular_file(temporary)) GTEST_SKIP() << "the temporary folder is not a file";
  NoEvents events;
  const auto result = run_engine_job(events, {"no-engine", "inspect", "D:\\G", "", false, false});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), platform::system_error_text(ENOTDIR));
  EXPECT_TRUE(fs::is_regular_file(temporary));
}

#ifdef _WIN32
// The folder's access list in SDDL, its entries only ("(A;OICI;FA;;;SY)…").
std::wstring access_entries(const fs::path& folder) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL list = nullptr;
  if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list, nullptr,
                            &descriptor) != ERROR_SUCCESS) {
    return L"<unreadable>";
  }
  LPWSTR text = nullptr;
  std::wstring sddl = L"<no text>";
  if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                           &text, nullptr)) {
    sddl = text;
    LocalFree(text);
  }
  LocalFree(descriptor);
  return sddl;
}

std::wstring own_sid() {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  char buffer[256] = {};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
  CloseHandle(token);
  LPWSTR text = nullptr;
  ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text);
  std::wstring sid = text != nullptr ? text : L"";
  LocalFree(text);
  return sid;
}
#endif

// Whether nobody but the account (the administrators, an elevated run),
// and the system may reach the folder: its mode on POSIX, every entry of
// its access list on Windows (where Wine answers a list drawn from the
// folder's Unix mode, so a shared folder shows Everyone there too).
::testing::AssertionResult is_private(const fs::path& folder) {
#ifdef _WIN32
  std::wstring rest = access_entries(folder);
  const std::size_t start = rest.find(L'(');
  rest = start == std::wstring::npos ? L"" : rest.substr(start);
  for (std::size_t at = 0; at < rest.size();) {
    const std::size_t end = rest.find(L')', at);
    const std::wstring entry = rest.substr(at, end - at + 1);
    const std::wstring trustee = entry.substr(entry.rfind(L';') + 1, entry.size() - entry.rfind(L';') - 2);
    if (trustee != L"SY" && trustee != L"BA" && trustee != own_sid()) {
      return ::testing::AssertionFailure() << "granted to " << ::testing::PrintToString(trustee);
    }
    at = end + 1;
  }
  return ::testing::AssertionSuccess();
#else
  const auto mode = fs::symlink_status(folder).permissions() & fs::perms::all;
  if (mode == fs::perms::owner_all) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "mode " << std::oct << static_cast<int>(mode);
#endif
}

// A job folder is made private at its creation, in the temporary folder
// or, for a packed run, inside the folder it unpacked into.
TEST(JobFolder, IsTheAccountsAloneWhereverItIsMade) {
  test_support::TestFolder unpacked("job-folder-base");
  struct Case {
    const char* what;
    std::optional<std::string> base;
    fs::path where;
  };
  const Case cases[] = {
      {"the temporary folder", std::nullopt, platform::temporary_folder().value()},
      {"a packed run's own folder", platform::path_text(unpacked.path()), unpacked.path()},
  };
  for (const Case& c : cases) {
    std::set<fs::path> before;
    for (const auto& entry : fs::directory_iterator(c.where)) before.insert(entry.path());
    NoEvents events;
    EngineRequest refused{"no-engine", "inspect", "D:\\G\"", "", false, false};
    refused.job_folder_base = c.base;
    EXPECT_EQ(run_engine_job(events, refused), std::unexpected(std::string(kInvalidGameFolder))) << c.what;
    std::vector<fs::path> made;
    for (const auto& entry : fs::directory_iterator(c.where)) {
      if (!before.contains(entry.path()) && entry.path().filename().string().starts_with("lumetra-installer-")) {
        made.push_back(entry.path());
      }
    }
    ASSERT_EQ(made.size(), 1U) << c.what;
    EXPECT_TRUE(is_private(made[0])) << c.what;
    fs::remove(made[0]);
  }
}

// An engine a packed run unpacked is started only while its path names
// the very file unpacked: one moved into its place, or a link there, is
// refused before it runs.
TEST(JobFolder, AnEngineReplacedAfterUnpackingIsNotStarted) {
  test_support::TestFolder place("job-folder-engine");
  const fs::path engine = place.path() / "engine";
  ASSERT_TRUE(platform::write_file(engine, "not a program").has_value());
  const auto unpacked = platform::file_identity(engine);
  ASSERT_TRUE(unpacked.has_value());
  ASSERT_TRUE(platform::write_file(place.path() / "theirs", "theirs").has_value());
  struct Case {
    const char* what;
    std::function<void()> plant;
    bool refused;
  };
  const Case cases[] = {
      {"the file unpacked", [] {}, false},
      {"another file moved into its place",
       [&] {
         fs::rename(engine, place.path() / "kept");
         fs::rename(place.path() / "theirs", engine);
       },
       true},
#ifndef _WIN32
      {"a link to the file unpacked in its place",
       [&] {
         fs::remove(engine);
         fs::create_symlink(place.path() / "kept", engine);
       },
       true},
#endif
  };
  for (const Case& c : cases) {
    c.plant();
    NoEvents events;
    EngineRequest request{platform::path_text(engine), "inspect", "D:\\Games\\G", "", false, false};
    request.engine_identity = unpacked;
    // Its job folders stay in the test's own folder.
    request.job_folder_base = platform::path_text(place.path());
    const auto ran = run_engine_job(events, request);
    ASSERT_FALSE(ran) << c.what;
    if (c.refused) {
      EXPECT_EQ(ran.error(), kEngineReplaced) << c.what;
    } else {
      // It got as far as starting the file, which is no program.
      EXPECT_TRUE(ran.error().starts_with(kEngineStartFailed)) << c.what << ": " << ran.error();
    }
  }
}

}  // namespace
}  // namespace installer
