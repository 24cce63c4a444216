// Runs the page's task commands, each on a thread of its own started at
// once, so that a slow inspection, an open chooser or a launch waiting for
// its game never holds up another command. When the runner goes, it asks
// every task to stop (their long waits end early) and joins them; nothing
// is ever detached, so no task outlives what it points to.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>
#include <thread>

namespace installer {

inline constexpr std::size_t kTaskLimit = 256;

class TaskRunner {
 public:
  using Task = std::function<void(std::stop_token)>;

  explicit TaskRunner(std::size_t limit = kTaskLimit) : limit_(limit) {}
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;
  ~TaskRunner() { stop_and_join(); }

  // Starts `task` on a new thread. False, with nothing started, when
  // `limit` tasks are still running or the runner is stopping.
  bool start(Task task);

  // Asks every task to stop, then waits for all of them; later starts are
  // refused.
  void stop_and_join();

  std::size_t running() const;

 private:
  struct Slot {
    std::thread thread;
    bool finished = false;  // guarded by mutex_
  };
  void join_finished();  // with mutex_ held

  const std::size_t limit_;
  std::stop_source stop_;
  mutable std::mutex mutex_;
  std::list<Slot> slots_;  // guarded by mutex_
  bool stopping_ = false;  // guarded by mutex_
};

}  // namespace installer
