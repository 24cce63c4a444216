// Child programs: started hidden (no console window on Windows), polled for
// their exit code without waiting, and the shell's own process id.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/file_lock.h"

namespace installer::platform {

// One argument after the program. A verbatim argument is appended to the
// Windows command line as it is, never quoted or escaped; elsewhere it is
// passed like any other argument.
struct ProgramArgument {
  std::string text;  // UTF-8
  bool verbatim = false;
};

// The Windows command line for a program and its arguments: the program
// always in double quotes, every other argument quoted and escaped by the
// usual rules of the C runtime's parser when it is empty or holds a space or
// a tab, verbatim arguments as they are; separated by single spaces.
std::string windows_command_line(std::string_view program, std::span<const ProgramArgument> arguments);

// What follows the program in a Windows command line, skipped exactly as
// CommandLineToArgvW skips it (the rule the program reads its own
// arguments by): a name that starts with a double quote ends at the next
// one, the next argument may follow at once; any other name ends at the
// first space or tab. Then the blanks after it. The rest is returned
// exactly, to be handed on unchanged.
template <class Char>
std::basic_string_view<Char> command_line_parameters(std::basic_string_view<Char> command_line) {
  std::size_t at = 0;
  if (!command_line.empty() && command_line.front() == Char('"')) {
    const std::size_t close = command_line.find(Char('"'), 1);
    at = close == std::basic_string_view<Char>::npos ? command_line.size() : close + 1;
  } else {
    while (at < command_line.size() && command_line[at] != Char(' ') && command_line[at] != Char('\t')) ++at;
  }
  while (at < command_line.size() && (command_line[at] == Char(' ') || command_line[at] == Char('\t'))) ++at;
  return command_line.substr(at);
}

// A started child. Owns the OS handles; the destructor releases them
// without waiting for or stopping the child.
class ChildProcess {
 public:
  class Native;  // per-OS state
  explicit ChildProcess(std::unique_ptr<Native> native);
  ChildProcess(ChildProcess&&) noexcept;
  ChildProcess& operator=(ChildProcess&&) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // The exit code once the child has ended, nullopt while it runs, or the
  // system text when the query itself fails. Never blocks. A child ended by
  // a signal (POSIX) reports 128 + the signal number.
  std::expected<std::optional<std::uint32_t>, std::string> poll_exit_code();

  // Like poll_exit_code, but waits up to `limit` for the child to end and
  // returns as soon as it has: the exit is seen at once, not at the next
  // poll. Waits on the child itself (the process handle on Windows, a
  // pidfd on Linux), never on other children of the shell.
  std::expected<std::optional<std::uint32_t>, std::string> wait_exit_code(std::chrono::milliseconds limit);

  // Ends the child and, for a child started with own_tree, every process
  // it started since: its process group on POSIX, its job object on Windows
  // (where the system gave it one). Does not wait; the exit is seen by the
  // calls above. A child that has ended already is no error.
  std::expected<void, std::string> end_tree();

 private:
  std::unique_ptr<Native> native_;
};

// How a child is started beyond its program and arguments.
struct ChildStart {
  // The child holds this lock too, for as long as it lives.
  const FileLock* lock = nullptr;
  // The child and what it starts form a tree of their own that end_tree
  // ends whole (a process group on POSIX, a job object on Windows).
  bool own_tree = false;
};

// Starts `program` (a path, not searched in PATH) with the arguments,
// inheriting environment, current folder and standard handles, without a
// window. Fails with the system text of the start failure.
std::expected<ChildProcess, std::string> start_hidden(const std::string& program,
                                                      std::span<const ProgramArgument> arguments,
                                                      const ChildStart& start = {});

std::uint32_t current_process_id();

}  // namespace installer::platform
