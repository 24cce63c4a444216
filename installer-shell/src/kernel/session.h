// The shell's one shared record, filled from the run's options before the
// web view host starts and handed to every page command: what commands
// share of the options, and the state of this run.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "kernel/poisonable_mutex.h"
#include "kernel/run_options.h"

namespace installer {

// Paths are kept as UTF-8 text exactly as given; the platform layer turns
// them into native paths where files are touched.
struct Session {
  // As in RunOptions.
  std::string assets_folder;
  std::string mode = "install";
  std::string game_root;
  std::optional<std::string> engine;
  std::optional<std::string> screenshot_target;
  bool preview = false;
  PoisonableMutex<std::optional<std::string>> installed_game_folder;
  std::atomic<bool> busy{false};

  bool is_screenshot_run() const { return screenshot_target.has_value(); }
};

// Fills a Session (which is neither copyable nor movable) from the options.
void fill_session(const RunOptions& options, Session& session);

}  // namespace installer
