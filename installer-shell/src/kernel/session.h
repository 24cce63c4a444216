// The shell's one shared record, built from the command line before the
// web view host starts and handed to every page command.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "kernel/poisonable_mutex.h"

namespace installer {

// Paths are kept as UTF-8 text exactly as given; the platform layer turns
// them into native paths where files are touched.
struct Session {
  std::string assets_folder;                 // "--assets", else empty
  std::string mode = "install";              // "--mode", stored unchanged
  std::string game_root;                     // "--game-root", else empty
  std::optional<std::string> engine;         // "--engine"; never in screenshot runs
  std::optional<std::string> screenshot_target;  // "--screenshot"
  bool preview = false;                      // "--preview" anywhere
  PoisonableMutex<std::optional<std::string>> installed_game_folder;
  std::atomic<bool> busy{false};

  bool is_screenshot_run() const { return screenshot_target.has_value(); }
};

enum class RunKind { normal, preview, screenshot };

// The value of one option: the argument right after the first argument equal
// to `name`. `args` includes the program path.
std::optional<std::string> option_value(const std::vector<std::string>& args, std::string_view name);

bool has_preview_flag(const std::vector<std::string>& args);

RunKind run_kind_of(const std::vector<std::string>& args);

// Fills a Session (which is neither copyable nor movable) from the arguments.
void read_command_line(const std::vector<std::string>& args, Session& session);

}  // namespace installer
