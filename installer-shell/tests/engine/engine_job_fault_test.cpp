// Engine jobs against a scripted engine that misbehaves on purpose. Every
// case runs through run_operation, so the busy flag is checked too, and
// looks at what the job left in the temporary folder.
#include <gtest/gtest.h>

#include <cerrno>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "engine/game_folder_lock.h"
#include "engine/job_files.h"
#include "engine/run_operation.h"
#include "kernel/close_window.h"
#include "kernel/end_operation.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "platform/temp_files.h"
#include "support/event_sinks.h"
#include "support/test_folder.h"
#include "text/unicode.h"

namespace installer {
namespace {

using test_support::RecordingEvents;

namespace fs = std::filesystem;

std::string progress(std::string_view phase, std::uint32_t completed, std::uint32_t total) {
  return "installer-progress " + ProgressReport{std::string(phase), completed, total}.to_json().dump();
}

fs::path scripted_engine() { return fs::current_path() / SCRIPTED_ENGINE; }

// Names of this process's job folders in the temporary folder.
std::set<std::string> job_folders() {
  std::set<std::string> names;
  const std::string prefix = "lumetra-installer-" + std::to_string(platform::current_process_id()) + "-";
  for (const auto& entry : fs::directory_iterator(platform::temporary_folder().value())) {
    const std::string name = platform::path_text(entry.path().filename());
    if (name.starts_with(prefix)) names.insert(name);
  }
  return names;
}

// The names under `folder`, but for the sink's gate files.
std::set<std::string> entries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Relative by the names alone: a link is listed as itself, never as its target.
    const std::string name = platform::path_text(entry.path().lexically_relative(folder));
    if (!name.starts_with("seen-")) names.insert(name);
  }
  return names;
}

// A game folder of the test's own, holding the engine's script.
class GameFolder {
 public:
  void write_script(const std::string& script) const {
    std::ofstream(path_ / "engine-script.txt", std::ios::binary) << script;
  }
  std::string text() const { return platform::path_text(path_); }
  const fs::path& path() const { return path_; }

 private:
  test_support::TestFolder folder_{"engine-job-game"};
  const fs::path& path_ = folder_.path();
};

const std::string kSuccess = "write result utf16bom [result]\\nstatus=success\\n\n";

struct FaultCase {
  const char* name;
  std::string script;
  std::optional<std::string> error;  // else a result is expected
  std::vector<std::string> events;
  std::optional<std::set<std::string>> left;  // files of the job folder left behind; nullopt: removed
  std::string game_folder = {};               // empty: the case's own folder
  std::string gender = {};
  std::string engine = {};  // empty: the scripted engine
};

class EngineJobFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(EngineJobFaults, ExactTextEventsAndLeftovers) {
  const FaultCase& c = GetParam();
  GameFolder game;
  game.write_script(c.script);
  const auto game_before = entries(game.path());
  const auto folders_before = job_folders();

  Session session;
  session.options.engine = c.engine.empty() ? platform::path_text(scripted_engine()) : c.engine;
  RecordingEvents sink(game.path());
  const std::string game_text = c.game_folder.empty() ? game.text() : c.game_folder;
  const auto answer = run_operation(
      session, sink, {"install", game_text, c.gender, true},
      [](platform::EventSink& events, EngineRequest request) {
        request.pacing = JobPacing{std::chrono::milliseconds(20)};
        return run_engine_job(events, request);
      },
      system_services(nullptr).processes);

  EXPECT_FALSE(session.busy.load());
  if (c.error) {
    ASSERT_FALSE(answer) << answer->dump();
    EXPECT_EQ(answer.error(), *c.error);
  } else {
    ASSERT_TRUE(answer) << answer.error();
  }
  EXPECT_EQ(sink.lines(), c.events);

  std::set<std::string> new_folders;
  for (const auto& name : job_folders()) {
    if (!folders_before.contains(name)) new_folders.insert(name);
  }
  if (c.left) {
    ASSERT_EQ(new_folders.size(), 1u);
    const fs::path left = platform::temporary_folder().value() / platform::to_path(*new_folders.begin());
    EXPECT_EQ(entries(left), *c.left);
    fs::remove_all(left);
  } else {
    EXPECT_TRUE(new_folders.empty());
  }
  EXPECT_EQ(entries(game.path()), game_before) << "the shell writes nothing into the game folder";
}

std::string with_exit(std::string result_text, int code) {
  return "write result utf16bom " + result_text + "\nexit " + std::to_string(code) + "\n";
}

const std::set<std::string> kRequestOnly{"request.ini"};
const std::set<std::string> kRequestAndResult{"request.ini", "result.ini"};
const std::set<std::string> kAllThree{"progress.log", "request.ini", "result.ini"};

// A line that makes an event is followed by a gate: the engine writes its
// next line only once the shell has reported the nth event, so no line is
// missed between two looks however slow the machine. Lines that make no
// event cannot be gated on; they stay 400 ms, and a look that misses one
// makes no event either.
std::string gated(const std::string& command, int seen) {
  return command + "\nwait-file seen-" + std::to_string(seen) + "\n";
}
std::string step(const std::string& command) { return command + "\nsleep 400\n"; }

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    ResultFile, EngineJobFaults,
    ::testing::Values(
        FaultCase{"success_removes_the_folder", kSuccess, std::nullopt, {}, std::nullopt},
        FaultCase{"no_result_file", "exit 0\n", platform::system_error_text(2), {}, kRequestOnly},
        FaultCase{"utf8_result_file", "write result utf8 [result]\\nstatus=success\\n\nexit 0\n",
                  std::string(kDamagedResult), {}, kRequestAndResult},
        FaultCase{"odd_length", "write result bytes \\xff\\xfes\\x00t\\x00x\nexit 0\n", std::string(kDamagedResult),
                  {}, kRequestAndResult},
        FaultCase{"one_byte", "write result bytes \\xff\nexit 0\n", std::string(kDamagedResult), {},
                  kRequestAndResult},
        FaultCase{"lone_surrogate", "write result utf16bom status=success\\n\\ud800\\n\nexit 0\n",
                  "invalid utf-16: lone surrogate found", {}, kRequestAndResult},
        FaultCase{"exit_0_status_error", with_exit("status=error", 0), std::string(kStatusMismatch), {},
                  kRequestAndResult},
        FaultCase{"exit_2_status_success", with_exit("status=success", 2), std::string(kStatusMismatch), {},
                  kRequestAndResult},
        FaultCase{"exit_0_no_status", with_exit("[result]\\nmessage=x", 0), std::string(kStatusMismatch), {},
                  kRequestAndResult},
        FaultCase{"exit_2_no_status", with_exit("[result]\\nmessage=x", 2), std::string(kStatusMismatch), {},
                  kRequestAndResult},
        FaultCase{"exit_3_status_error_is_a_result",
                  "write progress utf16 copy\\t1\\t2\\n\nsleep 400\n" +
                      with_exit("[result]\\nstatus=error\\nmessage=Нет места\\nchanges=none", 3),
                  std::nullopt, {progress("copy", 1, 2)}, kAllThree}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Progress, EngineJobFaults,
    ::testing::Values(
        FaultCase{"two_four_fields_and_bad_counts",
                  step("write progress utf16 copy\\t3\\n") + step("write progress utf16 copy\\t3\\t10\\t11\\n") +
                      step("write progress utf16 copy\\t-1\\t10\\n") + step("write progress utf16 copy\\t 1\\t10\\n") +
                      step("write progress utf16 copy\\t1\\t4294967296\\n") + kSuccess,
                  std::nullopt, {}, std::nullopt},
        FaultCase{"plus_sign_and_largest_count", step("write progress utf16 copy\\t+1\\t4294967295\\n") + kSuccess,
                  std::nullopt, {progress("copy", 1, 4294967295)}, std::nullopt},
        FaultCase{"byte_order_mark", step("write progress utf16bom checking\\t0\\t5\\n") + kSuccess, std::nullopt,
                  {progress("checking", 0, 5)}, std::nullopt},
        FaultCase{"unfinished_line_finished_later",
                  gated("write progress utf16 copy\\t3\\t10\\ncopy\\t4\\t1", 1) +
                      gated("append progress utf16 \\n", 2) + kSuccess,
                  std::nullopt, {progress("copy", 3, 10), progress("copy", 4, 1)}, std::nullopt},
        FaultCase{"same_line_seen_on_many_polls_and_rewritten",
                  gated("write progress utf16 copy\\t1\\t3\\n", 1) + step("write progress utf16 copy\\t1\\t3\\n") +
                      step("append progress utf16 copy\\t1\\t3\\n") + gated("write progress utf16 copy\\t2\\t3\\n", 2) +
                      gated("write progress utf16 copy\\t1\\t3\\n", 3) + kSuccess,
                  std::nullopt, {progress("copy", 1, 3), progress("copy", 2, 3), progress("copy", 1, 3)},
                  std::nullopt},
        FaultCase{"crlf_lines_and_cyrillic_phase",
                  step("write progress utf16 Копирование\\t2\\t4\\r\\n") + kSuccess, std::nullopt,
                  {progress("Копирование", 2, 4)}, std::nullopt},
        FaultCase{"crash_half_way", step("write progress utf16 copy\\t1\\t4\\n") + "crash\n",
                  platform::system_error_text(2), {progress("copy", 1, 4)},
                  std::set<std::string>{"progress.log", "request.ini"}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// Files the engine leaves that a plain read would hang on or swell with.
// clang-format off
std::vector<FaultCase> hostile_file_cases() {
  std::vector<FaultCase> cases = {
      FaultCase{"result_of_1_mib_is_read", "fill result 1048576\nexit 0\n", std::string(kStatusMismatch), {},
                kRequestAndResult},
      FaultCase{"result_beyond_1_mib", "fill result 1048578\nexit 0\n", std::string(kResultTooLarge), {},
                kRequestAndResult},
      FaultCase{"progress_far_beyond_the_window",
                "fill progress 3000001\nappend progress utf16 \\ncopy\\t1\\t2\\n\nsleep 400\n" + kSuccess,
                std::nullopt, {progress("copy", 1, 2)}, std::nullopt},
      FaultCase{"progress_rewritten_in_place",
                step("write progress utf16 copy\\t1\\t3\\n") + step("write progress utf16 copy\\t2\\t3\\n") +
                    step("write progress utf16 copy\\t2\\t3\\ncopy\\t3\\t3\\n") + kSuccess,
                std::nullopt, {progress("copy", 1, 3), progress("copy", 2, 3), progress("copy", 3, 3)},
                std::nullopt},
  };
// clang-format on
#ifndef _WIN32
  const std::string refused = platform::system_error_text(EINVAL);
  cases.push_back({"result_is_a_pipe", "fifo result\nexit 0\n", refused, {}, kRequestAndResult});
  cases.push_back(
      {"result_links_to_an_endless_device", "link result /dev/zero\nexit 0\n", refused, {}, kRequestAndResult});
  cases.push_back(
      {"progress_is_a_pipe", "fifo progress\n" + step("sleep 0") + kSuccess, std::nullopt, {}, std::nullopt});
  cases.push_back({"progress_links_to_an_endless_device",
                   "link progress /dev/zero\n" + step("sleep 0") + kSuccess,
                   std::nullopt,
                   {},
                   std::nullopt});
#endif
  return cases;
}

INSTANTIATE_TEST_SUITE_P(HostileFiles, EngineJobFaults, ::testing::ValuesIn(hostile_file_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

std::string repeated(std::string_view piece, std::size_t bytes) {
  std::string text;
  while (text.size() < bytes) text += piece;
  return text;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Request, EngineJobFaults,
    ::testing::Values(
        FaultCase{"capital_gender", kSuccess, std::string(kInvalidParameters), {}, std::nullopt, {}, "Feminine"},
        FaultCase{"quote_in_game_folder", kSuccess, std::string(kInvalidGameFolder), {}, std::set<std::string>{},
                  "D:\\Games\\\"Example"},
        FaultCase{"tab_in_game_folder", kSuccess, std::string(kInvalidGameFolder), {}, std::set<std::string>{},
                  "D:\\Games\\\tExample"},
        FaultCase{"next_line_in_game_folder", kSuccess, std::string(kInvalidGameFolder), {}, std::set<std::string>{},
                  "D:\\Games\\\xC2\x85" "Example"},
        FaultCase{"game_folder_of_751_bytes", kSuccess, std::string(kInvalidGameFolder), {}, std::set<std::string>{},
                  repeated("a", 751)},
        // 750 bytes pass the check; the folder does not exist, so the
        // engine finds no script and succeeds with the request's folder.
        FaultCase{"game_folder_of_750_bytes", kSuccess, std::nullopt, {}, std::nullopt, repeated("a", 750)},
        FaultCase{"engine_cannot_start", kSuccess,
                  std::string(kEngineStartFailed) + platform::system_error_text(2), {}, kRequestOnly, {}, {},
                  "no-such-engine.exe"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(EngineJob, RequestArgumentsAndResultOfARemovalWorker) {
  GameFolder game;
  game.write_script(
      "record-arguments\nwrite result utf16bom [result]\\nstatus=success\\nmessage=a=b\\n"
      "game_root=D:\\\\Other\\nmissing_files=12\\nunrestorable_count=abc\\nstatus=success\\n\n"
      "exit 0\n");
  RecordingEvents sink;
  const auto folders_before = job_folders();
  const EngineRequest request{
      platform::path_text(scripted_engine()),  "uninstall", game.text(), "masculine", false, true,
      JobPacing{std::chrono::milliseconds(20)}};
  const auto result = run_engine_job(sink, request);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->to_json().dump(),
            R"({"status":"success","message":"a=b","changes":"","path":"D:\\Other","valid":true,"platform":"",)"
            R"("warning":"","installedVersion":"","gender":"","unrestorableCount":0,"missingFiles":12})");
  EXPECT_EQ(job_folders(), folders_before);

  const std::string arguments = platform::read_file(game.path() / "engine-arguments.txt").value();
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < arguments.size();) {
    const std::size_t end = arguments.find('\n', at);
    lines.push_back(arguments.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "/S");
  EXPECT_EQ(lines[1], "/WORKER");
  const std::string job_prefix =
      "/JOB=" + platform::path_text(
                    platform::temporary_folder().value() /
                    platform::to_path("lumetra-installer-" + std::to_string(platform::current_process_id()) + "-"));
  EXPECT_TRUE(lines[2].starts_with(job_prefix)) << lines[2] << " vs " << job_prefix;
  // The recovery-folder argument is appended unquoted; a Windows child's
  // parser splits it wherever the folder has spaces.
  std::string recovery = lines[3];
  for (std::size_t i = 4; i < lines.size(); ++i) recovery += " " + lines[i];
  EXPECT_EQ(recovery, "_?=" + game.text() + "\\.RUSIK");
}

// Also registered with a relative TMPDIR: the engine must still be handed
// an absolute job folder, one that means the same folder wherever it runs.
TEST(EngineJob, JobFolderArgumentIsAbsolute) {
  GameFolder game;
  game.write_script("record-arguments\n" + kSuccess);
  RecordingEvents sink;
  const EngineRequest request{platform::path_text(scripted_engine()),  "inspect", game.text(), "", false, false,
                              JobPacing{std::chrono::milliseconds(20)}};
  const auto result = run_engine_job(sink, request);
  ASSERT_TRUE(result) << result.error();
  const std::string arguments = platform::read_file(game.path() / "engine-arguments.txt").value();
  const std::size_t job = arguments.find("/JOB=");
  ASSERT_NE(job, std::string::npos) << arguments;
  const std::string folder = arguments.substr(job + 5, arguments.find('\n', job) - job - 5);
  EXPECT_TRUE(platform::to_path(folder).is_absolute()) << folder;
  // Joined and split again, so a trailing separator of the folder does not count.
  const fs::path expected = (fs::absolute(platform::temporary_folder().value()) / "x").parent_path();
  EXPECT_EQ(platform::to_path(folder).parent_path(), expected) << folder;
}

TEST(EngineJob, RequestFileAsTheEngineSawIt) {
  GameFolder game;
  game.write_script(with_exit("status=error", 3));
  RecordingEvents sink;
  const auto folders_before = job_folders();
  const EngineRequest request{platform::path_text(scripted_engine()),  "install", game.text(), "feminine", false, false,
                              JobPacing{std::chrono::milliseconds(20)}};
  const auto result = run_engine_job(sink, request);
  ASSERT_TRUE(result) << result.error();
  EXPECT_FALSE(result->valid);
  std::set<std::string> left;
  for (const auto& name : job_folders()) {
    if (!folders_before.contains(name)) left.insert(name);
  }
  ASSERT_EQ(left.size(), 1u);
  const fs::path folder = platform::temporary_folder().value() / platform::to_path(*left.begin());
  EXPECT_EQ(platform::read_file(folder / "request.ini").value(), request_file_bytes(request));
  fs::remove_all(folder);
}

// The window closing mid-job: the job stops waiting, and the engine goes
// on with its work to the end in the folder it was given.
TEST(EngineJob, AStopRequestLeavesTheEngineRunningWithItsFolder) {
  GameFolder game;
  // The engine finishes only once the test opens its gate.
  game.write_script("write progress utf16 copy\\t1\\t2\\n\nwait-file go\n" + kSuccess + "exit 0\n");
  RecordingEvents sink;
  const auto folders_before = job_folders();
  const EngineRequest request{platform::path_text(scripted_engine()),  "install", game.text(), "", false, false,
                              JobPacing{std::chrono::milliseconds(20)}};
  std::stop_source closing;
  std::expected<EngineResult, std::string> result;
  std::atomic<bool> ended{false};
  std::thread job([&] {
    result = run_engine_job(sink, request, closing.get_token());
    ended = true;
  });
  while (sink.lines().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  closing.request_stop();
  // A job that kept waiting for the engine would wait for the gate: a
  // generous bound, then the gate opens so the test can end either way.
  for (int i = 0; i < 2000 && !ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool ended_before_the_engine = ended.load();
  std::ofstream(game.path() / "go");
  job.join();
  EXPECT_TRUE(ended_before_the_engine) << "the job still waited for the engine 20 s after the stop";
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), kEngineLeftRunning);

  std::set<std::string> left;
  for (const auto& name : job_folders()) {
    if (!folders_before.contains(name)) left.insert(name);
  }
  ASSERT_EQ(left.size(), 1u);
  const fs::path folder = platform::temporary_folder().value() / platform::to_path(*left.begin());
  // Not killed: still working after the job gave up, its result comes once
  // the gate opens.
  for (int i = 0; i < 3000 && !fs::exists(folder / "result.ini"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(fs::exists(folder / "result.ini"));
  fs::remove_all(folder);
}

// The engine moves its job folder away and leaves a link to another folder
// in its place: after a success nothing is deleted through the link, and
// the moved folder is left as it is.
TEST(JobFolderCleanUp, ALinkInTheJobFoldersPlaceIsNeverFollowed) {
  GameFolder game;
  const fs::path other = game.path() / "other";
  fs::create_directory(other);
  for (const char* name : {"request.ini", "progress.log", "keep.txt"}) std::ofstream(other / name) << "not the job's";
  // What the shell reads through the link: a success, so clean-up comes.
  const std::string other_result = "\xFF\xFE" + utf16le_bytes(u"[result]\nstatus=success\n");
  platform::write_file(other / "result.ini", other_result).value();
  game.write_script("write progress utf16 copy\\t1\\t1\\n\nmove-job other\n" + kSuccess + "exit 0\n");
  const auto folders_before = job_folders();
  RecordingEvents sink;
  const EngineRequest request{platform::path_text(scripted_engine()),  "install", game.text(), "", false, false,
                              JobPacing{std::chrono::milliseconds(20)}};
  const auto result = run_engine_job(sink, request);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(entries(other), (std::set<std::string>{"keep.txt", "progress.log", "request.ini", "result.ini"}));
  EXPECT_EQ(platform::read_file(other / "result.ini").value(), other_result);

  std::set<std::string> left;
  for (const auto& name : job_folders()) {
    if (!folders_before.contains(name)) left.insert(name);
  }
  ASSERT_EQ(left.size(), 2u);
  const fs::path temporary = platform::temporary_folder().value();
  const fs::path link = temporary / platform::to_path(*left.begin());
  const fs::path moved = temporary / platform::to_path(*std::next(left.begin()));
  // Where links cannot be made (Wine) the engine puts a copy of the other
  // folder in its place: not the shell's folder either, so it stays whole.
  EXPECT_TRUE(fs::is_symlink(link) || entries(link) == entries(other)) << *left.begin();
  EXPECT_EQ(entries(moved), kAllThree);
  if (fs::is_symlink(link)) {
    fs::remove(link);
  } else {
    fs::remove_all(link);
  }
  fs::remove_all(moved);
}

TEST(EngineJob, RefusedParametersCreateNoFolder) {
  const auto folders_before = job_folders();
  RecordingEvents sink;
  for (const auto& [operation, gender] :
       std::vector<std::pair<std::string, std::string>>{{"Install", ""}, {"install", "Feminine"}, {"repair", ""}}) {
    const auto result = run_engine_job(sink, {platform::path_text(scripted_engine()), operation, "D:\\G", gender});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), kInvalidParameters);
  }
  EXPECT_EQ(job_folders(), folders_before);
}

// The engine falls silent twice: after its first line, and after the
// second it writes once the offer was made. The offer comes with each
// silence; the player's end ends it, leaves its job folder and lets the
// window close again.
TEST(EngineJob, ASilentEngineIsOfferedToBeEndedAndEndsLeavingItsFolder) {
  GameFolder game;
  game.write_script(
      "write progress utf16 copy\\t1\\t3\\n\nwait-file seen-2\n"
      "write progress utf16 copy\\t2\\t3\\n\nwait-file seen-4\n"
      // Never there: silent from here on, for a minute, then no result.
      "wait-file never\nwait-file never\n");
  const auto folders_before = job_folders();
  Session session;
  session.options.engine = platform::path_text(scripted_engine());
  RecordingEvents sink(game.path());
  EXPECT_EQ(end_operation(session).value(), Json(false)) << "nothing runs: nothing to end";

  CommandAnswer answer;
  std::thread operation([&] {
    answer = run_operation(
        session, sink, {"install", game.text(), "", true},
        [](platform::EventSink& events, EngineRequest request) {
          request.pacing = JobPacing{std::chrono::milliseconds(20), std::chrono::milliseconds(300)};
          return run_engine_job(events, request);
        },
        system_services(nullptr).processes);
  });
  for (int i = 0; i < 2000 && sink.size() < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const Json silent_first = silent_progress_json({"copy", 1, 3});
  const Json silent_second = silent_progress_json({"copy", 2, 3});
  EXPECT_EQ(sink.lines(),
            (std::vector<std::string>{progress("copy", 1, 3), "installer-progress " + silent_first.dump(),
                                      progress("copy", 2, 3), "installer-progress " + silent_second.dump()}));
  EXPECT_TRUE(session.busy.load());
  EXPECT_FALSE(close_request_allowed(session)) << "closing stays refused while the engine is not ended";

  EXPECT_EQ(end_operation(session).value(), Json(true));
  operation.join();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["status"], "error");
  EXPECT_EQ((*answer)["changes"], "unknown");
  EXPECT_EQ((*answer)["message"], std::string(kEngineEnded));
  EXPECT_EQ((*answer)["path"], game.text());
  EXPECT_FALSE(session.busy.load());
  EXPECT_TRUE(close_request_allowed(session));
  EXPECT_EQ(end_operation(session).value(), Json(false)) << "ended already";
  EXPECT_EQ(sink.size(), 4u) << "nothing more after the end";

  std::set<std::string> left;
  for (const auto& name : job_folders()) {
    if (!folders_before.contains(name)) left.insert(name);
  }
  ASSERT_EQ(left.size(), 1u);
  const fs::path folder = platform::temporary_folder().value() / platform::to_path(*left.begin());
  EXPECT_EQ(entries(folder), (std::set<std::string>{"progress.log", "request.ini"}));
  fs::remove_all(folder);
}

// A shell ended while its engine works (SIGKILL; TerminateProcess on
// Windows): the engine keeps the game folder, so another shell's operation
// starts no engine of its own until that one has ended.
TEST(EngineJob, AnEndedShellsEngineKeepsTheGameFolderUntilItEnds) {
  GameFolder game;
  game.write_script("clock started\nwait-file go\n" + kSuccess + "exit 0\n");
  auto runner = platform::start_hidden(
      platform::path_text(fs::current_path() / OPERATION_RUNNER),
      std::vector<platform::ProgramArgument>{{platform::path_text(scripted_engine())}, {game.text()}});
  ASSERT_TRUE(runner) << runner.error();
  for (int i = 0; i < 2000 && !fs::exists(game.path() / "started"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(fs::exists(game.path() / "started")) << "the first shell's engine never started";
  // The task manager's "End task" on the shell alone.
  ASSERT_TRUE(runner->end_tree());
  const auto runner_code = runner->wait_exit_code(std::chrono::seconds(60));
  ASSERT_TRUE(runner_code && runner_code->has_value()) << "the first shell has ended";
  fs::remove(game.path() / "started");

  Session session;
  session.options.engine = platform::path_text(scripted_engine());
  RecordingEvents sink;
  const auto pace = [](platform::EventSink& events, EngineRequest request) {
    request.pacing = JobPacing{std::chrono::milliseconds(20)};
    return run_engine_job(events, request);
  };
  const auto busy =
      run_operation(session, sink, {"install", game.text(), "", false}, pace, system_services(nullptr).processes);
  ASSERT_TRUE(busy) << busy.error();
  EXPECT_EQ((*busy)["status"], std::string(kStatusBusy));
  EXPECT_FALSE(fs::exists(game.path() / "started")) << "a second engine started on the folder";

  // The first engine ends: the folder is free, and this shell's own
  // operation runs.
  std::ofstream(game.path() / "go");
  ASSERT_TRUE(wait_for_free_game_folder(game.text(), {}, std::chrono::milliseconds(20)));
  const auto ran =
      run_operation(session, sink, {"install", game.text(), "", false}, pace, system_services(nullptr).processes);
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ((*ran)["status"], "success");
  EXPECT_TRUE(fs::exists(game.path() / "started"));
}

}  // namespace
}  // namespace installer
