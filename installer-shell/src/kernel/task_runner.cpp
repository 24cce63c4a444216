#include "kernel/task_runner.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace installer {

bool TaskRunner::start(Task task) {
  const std::lock_guard lock(mutex_);
  join_finished();
  if (stopping_ || slots_.size() >= limit_) return false;
  auto slot = slots_.emplace(slots_.end());
  // The slot's place in the list never moves, so the thread may mark it
  // while others come and go.
  try {
    slot->thread = std::thread([this, slot, task = std::move(task), token = stop_.get_token()] {
      // Callers answer their own errors; whatever still escapes ends here
      // rather than the program.
      try {
        task(token);
      } catch (...) {
      }
      const std::lock_guard done(mutex_);
      slot->finished = true;
    });
  } catch (const std::system_error&) {
    // The system has no thread to give: refused like a full runner.
    slots_.erase(slot);
    return false;
  }
  return true;
}

void TaskRunner::join_finished() {
  // A finished task's thread has nothing left to do but return.
  for (auto slot = slots_.begin(); slot != slots_.end();) {
    if (slot->finished) {
      slot->thread.join();
      slot = slots_.erase(slot);
    } else {
      ++slot;
    }
  }
}

void TaskRunner::stop_and_join() {
  std::list<Slot> all;
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    all.swap(slots_);
  }
  stop_.request_stop();
  for (auto& slot : all) {
    if (slot.thread.joinable()) slot.thread.join();
  }
}

std::size_t TaskRunner::running() const {
  const std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::ranges::count_if(slots_, [](const Slot& slot) { return !slot.finished; }));
}

}  // namespace installer
