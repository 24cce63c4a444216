// Job folder creation at the edges. Runs in a program of its own so that
// the job counter starts at 0 here.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/engine_job.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "platform/temp_files.h"

namespace installer {
namespace {

namespace fs = std::filesystem;

class NoEvents : public EventSink {
 public:
  void emit(std::string_view, const Json&) override {}
};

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

// Runs where TMPDIR names a folder that does not exist (a second
// registration of this program); skipped elsewhere.
TEST(JobFolderCreationError, IsTheSystemText) {
  if (fs::exists(platform::temporary_folder().value())) GTEST_SKIP() << "the temporary folder exists";
  NoEvents events;
  const auto result = run_engine_job(events, {"no-engine", "inspect", "D:\\G", "", false, false});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), platform::system_error_text(2));
}

}  // namespace
}  // namespace installer
