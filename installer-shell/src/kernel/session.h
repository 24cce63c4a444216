// The shell's one shared record, filled from the run's options before the
// web view host starts and handed to every page command: the run's options
// and the state of this run.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "kernel/operation_watch.h"
#include "kernel/poisonable_mutex.h"
#include "kernel/run_options.h"

namespace installer {

// Paths are kept as UTF-8 text exactly as given; the platform layer turns
// them into native paths where files are touched.
struct Session {
  // The run's options it was made from; commands read them here.
  RunOptions options;
  PoisonableMutex<std::optional<std::string>> installed_game_folder;
  std::atomic<bool> busy{false};
  // The running operation's engine: silent, or to be ended.
  OperationWatch engine_watch;

  bool is_screenshot_run() const { return options.screenshot_target.has_value(); }
};

// Fills a Session (which is neither copyable nor movable) from the options.
void fill_session(const RunOptions& options, Session& session);

}  // namespace installer
