#include "kernel/task_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace installer {
namespace {

// A gate tasks wait at until it opens, or until they are asked to stop.
class Gate {
 public:
  // True when opened, false when stopped first.
  bool pass(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    // Polls the stop request rather than waiting on it: the stop-token
    // wait of libstdc++ 12 can miss a stop that comes between its check
    // and its sleep, and the task would then wait for ever.
    while (!open_) {
      if (stop.stop_requested()) return false;
      changed_.wait_for(lock, std::chrono::milliseconds(10));
    }
    return true;
  }
  void wait_for_waiting(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_ >= count; });
  }
  void open() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  int waiting_ = 0;
  bool open_ = false;
};

TEST(TaskRunner, StartsEachTaskAtOnceWhileOthersWait) {
  Gate gate;
  std::atomic<int> passed{0};
  TaskRunner runner;
  constexpr int kWaiting = 40;
  for (int i = 0; i < kWaiting; ++i) {
    ASSERT_TRUE(runner.start([&](std::stop_token stop) {
      if (gate.pass(stop)) ++passed;
    }));
  }
  // All of them are waiting at the same time: none waits for a thread.
  gate.wait_for_waiting(kWaiting);
  EXPECT_EQ(runner.running(), static_cast<std::size_t>(kWaiting));
  gate.open();
  runner.stop_and_join();
  EXPECT_EQ(passed, kWaiting);
}

TEST(TaskRunner, StoppingEndsTheWaitsAndJoinsEveryTask) {
  Gate gate;
  std::atomic<int> stopped{0};
  std::atomic<int> ended{0};
  {
    TaskRunner runner;
    for (int i = 0; i < 5; ++i) {
      runner.start([&](std::stop_token stop) {
        if (!gate.pass(stop)) ++stopped;
        ++ended;
      });
    }
    gate.wait_for_waiting(5);
  }  // never opened: only the stop request lets them go
  EXPECT_EQ(stopped, 5);
  EXPECT_EQ(ended, 5);
}

TEST(TaskRunner, RefusesBeyondItsLimitAndAfterStopping) {
  Gate gate;
  TaskRunner runner(2);
  auto wait = [&gate](std::stop_token stop) { gate.pass(stop); };
  ASSERT_TRUE(runner.start(wait));
  ASSERT_TRUE(runner.start(wait));
  gate.wait_for_waiting(2);
  EXPECT_FALSE(runner.start([](std::stop_token) {}));

  // Finished tasks give their places back.
  gate.open();
  while (runner.running() != 0) std::this_thread::yield();
  EXPECT_TRUE(runner.start([](std::stop_token) {}));
  EXPECT_TRUE(runner.start([](std::stop_token) {}));

  runner.stop_and_join();
  EXPECT_EQ(runner.running(), 0u);
  EXPECT_FALSE(runner.start([](std::stop_token) {}));
}

TEST(TaskRunner, AnEscapingExceptionEndsOnlyItsTask) {
  TaskRunner runner;
  std::atomic<bool> after{false};
  runner.start([](std::stop_token) { throw std::runtime_error("lost"); });
  runner.start([&after](std::stop_token) { after = true; });
  runner.stop_and_join();
  EXPECT_TRUE(after);
}

}  // namespace
}  // namespace installer
