// The system services page commands use, as one record of seams. The
// program builds the machine's own once at start-up (system_services) and
// hands it to every command through the command context; tests hand in
// stand-ins the same way.
//
// What is a seam: only what a test machine lacks or must not touch for
// real: the registry and the environment, the running processes, starting
// a program, opening with the system, the clock, the folder chooser, the
// page's capture and the administrator rights of the run. Files are never a seam: every floor asks the platform's
// file calls directly, and tests use temporary folders.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/wine.h"
#include "platform/directories.h"
#include "platform/elevation.h"
#include "platform/folder_picker.h"
#include "platform/process_list.h"
#include "platform/registry.h"
#include "platform/screen_capture.h"

namespace installer {

// The running processes and their images.
struct ProcessQuery {
  std::function<std::expected<std::vector<platform::ProcessEntry>, std::string>()> snapshot;
  std::function<std::optional<std::string>(std::uint32_t id)> image_path;
  // The first argument of a process's command line, where a program run by
  // Wine shows its Windows path; none where the system keeps no such text.
  std::function<std::optional<std::string>(std::uint32_t id)> program_argument{};
  // Every argument of its command line, the program first (Linux only).
  std::function<std::optional<std::vector<std::string>>(std::uint32_t id)> command_line{};
};

// A monotonic clock and a way to wait on it.
struct MonotonicClock {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> sleep;
};

// Administrator rights: whether the system has them to give, whether this
// run has them, and the restart of the shell through the elevation prompt.
// As built, a system without elevation.
struct ElevationServices {
  std::function<bool()> available = [] { return false; };
  std::function<bool()> elevated = [] { return false; };
  // Whether the elevated copy would run as another account.
  std::function<bool()> other_account = [] { return false; };
  // Starts the elevated copy with these arguments after the program's name
  // and answers once its window shows (platform::restart_elevated).
  std::function<std::expected<void, std::string>(const std::vector<std::string>& arguments)> restart =
      [](const std::vector<std::string>&) {
        return std::expected<void, std::string>(std::unexpect, platform::kElevationUnavailable);
      };
};

struct SystemServices {
  ProcessQuery processes;
  MonotonicClock clock;
  // Hands an address or a folder to the system's default handler.
  std::function<std::expected<void, std::string>(std::string_view target)> open_with_shell;
  // Starts a program the shell lets go of at once, in the given folder (on
  // Linux a Windows program through Wine, in the prefix chosen for it with
  // stores).
  std::function<std::expected<void, std::string>(const std::string& program, const std::string& folder)> start_program;
  // Starts a store's launcher with its arguments, let go of at once.
  std::function<std::expected<void, std::string>(const std::string& program, const std::vector<std::string>& arguments)>
      start_launcher;
  // The Wine prefix the stores' records name for a game (on Linux a Lutris
  // game's own) and the Wine they keep for a prefix (a bottle's runner);
  // none where no store names one.
  StoreLookups stores{};
  // The stores' records: the registry (empty on Linux) and the environment.
  const platform::Registry* registry = nullptr;
  std::function<std::optional<std::string>(std::string_view name)> environment_variable;
  ElevationServices elevation;
  // The window host's folder chooser; none in runs without a window.
  platform::FolderPicker* folder_picker = nullptr;
  // The window host's capture of the page for screenshot runs; none where
  // the host has no capture.
  platform::ScreenCapture* screen_capture = nullptr;
};

// The machine's own services, with the host's folder picker (or none) and
// the stores' lookups (discovery's, which this floor cannot reach).
SystemServices system_services(platform::FolderPicker* folder_picker, StoreLookups stores = {});

}  // namespace installer
