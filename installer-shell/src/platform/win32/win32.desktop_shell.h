// Starting a program or opening a file as the player from an elevated
// shell: the desktop's own shell (Explorer, which runs with the player's
// rights) is asked to do it, so nothing the player opens inherits the
// shell's administrator rights.
#pragma once

#include <expected>
#include <optional>
#include <string>

namespace installer::platform {

// How things the player opens are started.
enum class DesktopRoute {
  direct,           // by this run itself
  through_desktop,  // by the desktop's shell, as the player
  refused,          // not at all
};

// What the route is judged from.
struct DesktopFacts {
  bool elevated = false;                 // this run has administrator rights
  bool shell_window = false;             // the desktop has its shell window
  std::optional<bool> desktop_elevated;  // the shell window's process, when it could be asked
  bool desktop_reachable = false;        // the desktop's shell answers (asked only without a shell window)
};

// The rule: a run that is not elevated starts things itself. An elevated
// one goes through the desktop's shell when that runs with fewer rights,
// and starts things itself where the desktop runs elevated too (the
// prompt off, Wine) or cannot be asked about its rights. With no shell
// window and no desktop shell answering (Explorer not running, or
// restarting) it starts nothing: whatever it started would have
// administrator rights.
DesktopRoute desktop_route(const DesktopFacts& facts);

// The rule for this run and the desktop as they are now. The calling
// thread must not have COM set up as multithreaded.
DesktopRoute current_desktop_route();

// ShellExecute through the desktop window's shell view: `file` opened with
// its default verb in `folder` (empty for none), with `parameters` (a
// command line's arguments, empty for none). The calling thread must not
// have COM set up as multithreaded. Errors are texts.
std::expected<void, std::string> open_as_desktop_user(const std::wstring& file, const std::wstring& folder,
                                                      const std::wstring& parameters = {});

}  // namespace installer::platform
