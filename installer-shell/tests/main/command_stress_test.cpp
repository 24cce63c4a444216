// A hundred task commands at once through the dispatcher, as a page gone
// wild would send them: half inspections, half installations, all against
// the scripted engine in real processes. Built with ThreadSanitizer too.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "engine/run_operation.h"
#include "main/command_dispatch.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "platform/temp_files.h"
#include "support/event_sinks.h"

namespace installer {
namespace {

using test_support::NoEvents;

namespace fs = std::filesystem;

struct Answer {
  bool ok = false;
  Json value;
};

// Answers by call number, from any thread.
class Answers {
 public:
  // All slots exist from the start, so a reply can store by call number in whatever order answers
  // arrive.
  explicit Answers(std::size_t calls) : answers_(calls) {}
  platform::PageReply reply(std::size_t call) {
    return [this, call](bool ok, Json value) {
      const std::lock_guard lock(mutex_);
      answers_[call] = {ok, std::move(value)};
      // Counts answers, not filled slots: a call answered twice would count twice.
      ++count_;
      changed_.notify_all();
    };
  }
  void wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return count_ >= count; });
  }
  std::vector<Answer> all() {
    const std::lock_guard lock(mutex_);
    return answers_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Answer> answers_;
  std::size_t count_ = 0;
};

// An error answer is plain text and not an object, so it gives an empty status, as does an object
// without one.
std::string status_of(const Answer& answer) {
  return answer.value.is_object() ? answer.value.value("status", "") : std::string();
}

// Clears what an earlier run left behind. An old release file would let the scripted engine finish
// at once, and the other calls would no longer meet it running.
fs::path fresh_folder(const std::string& name) {
  const fs::path folder = fs::current_path() / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

TEST(CommandStress, HundredCallsOneOperationRunsTheRestAreRefusedOrAnswered) {
  const fs::path inspected = fresh_folder("stress-inspected");
  const fs::path installed = fresh_folder("stress-installed");
  // The one installation that runs waits until every other call is
  // answered, so that all the others meet it running.
  std::ofstream(installed / "engine-script.txt", std::ios::binary)
      << "wait-file release\nwrite result utf16bom [result]\\nstatus=success\\n\nexit 0\n";

  Session session;
  session.options.assets_folder = platform::path_text(fs::current_path() / SAMPLE_PACKAGE);
  session.options.engine = platform::path_text(fs::current_path() / SCRIPTED_ENGINE);
  NoEvents events;
  const SystemServices services = system_services(nullptr);
  constexpr std::size_t kCalls = 100;
  // Outlives the dispatcher in the block below, whose tasks still hold callbacks into it.
  Answers answers(kCalls);
  {
    CommandDispatcher dispatcher(session, events, services);
    for (std::size_t call = 0; call < kCalls; ++call) {
      // Even numbers give 50 inspections, odd ones 50 installations, all of the latter on the same
      // folder.
      if (call % 2 == 0) {
        dispatcher.dispatch("inspect_game", Json{{"path", platform::path_text(inspected)}}, nullptr,
                            answers.reply(call));
      } else {
        dispatcher.dispatch(
            "run_operation",
            Json{{"operation", "install"}, {"path", platform::path_text(installed)}, {"gender", ""}, {"backup", false}},
            nullptr, answers.reply(call));
      }
    }
    // 99 answers: the 50 inspections and the 49 refused installations. The remaining installation
    // cannot answer before the release file exists, so busy must still be set on the next line.
    answers.wait_for(kCalls - 1);
    EXPECT_TRUE(session.busy.load());
    // Creating the empty file is enough, since the engine's script waits for this name.
    std::ofstream(installed / "release") << "";
    answers.wait_for(kCalls);
  }

  // Which installation wins depends on timing, so the loop counts the successes and requires each
  // other one to carry the refusal text.
  int ran = 0;
  const std::vector<Answer> all = answers.all();
  for (std::size_t call = 0; call < kCalls; ++call) {
    const Answer& answer = all[call];
    if (call % 2 == 0) {
      EXPECT_TRUE(answer.ok) << call << ": " << answer.value.dump();
      EXPECT_EQ(status_of(answer), "success") << call << ": " << answer.value.dump();
    } else if (answer.ok) {
      ++ran;
      EXPECT_EQ(status_of(answer), "success") << call << ": " << answer.value.dump();
    } else {
      EXPECT_EQ(answer.value, Json(std::string(kOperationRunning))) << call;
    }
  }
  EXPECT_EQ(ran, 1);
  EXPECT_FALSE(session.busy.load());
  EXPECT_TRUE(session.installed_game_folder.lock().value()->has_value());
  // Every job ended well, so none of this process's job folders stays.
  const std::string ours = "lumetra-installer-" + std::to_string(platform::current_process_id()) + "-";
  for (const auto& entry : fs::directory_iterator(platform::temporary_folder().value())) {
    EXPECT_FALSE(platform::path_text(entry.path().filename()).starts_with(ours)) << entry.path();
  }
  fs::remove_all(inspected);
  fs::remove_all(installed);
}

}  // namespace
}  // namespace installer
