#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/linux/posix.handle.h"
#include "platform/processes.h"

extern char** environ;

namespace installer::platform {

// The child's pid until it has been reaped; reaping is what releases it,
// so a child still running when its owner goes is reaped if it has ended
// by then and otherwise left to run.
//
// A pidfd (Linux 5.3 and later) becomes readable when the child ends, so
// waiting on it sees the exit at once without reaping anyone else's
// child; where the system has none, the wait sleeps out its limit.
class ChildProcess::Native {
 public:
  explicit Native(pid_t pid) : pid_(pid), pidfd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;
  ~Native() {
    if (pid_ > 0) {
      int status = 0;
      ::waitpid(pid_, &status, WNOHANG);
    }
  }

  std::expected<std::optional<std::uint32_t>, std::string> poll() {
    if (exit_code_) return exit_code_;
    int status = 0;
    pid_t got = 0;
    do {
      got = ::waitpid(pid_, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return std::unexpected(system_error_text(errno));
    if (got == 0) return std::nullopt;
    pid_ = -1;
    if (WIFEXITED(status)) {
      exit_code_ = static_cast<std::uint32_t>(WEXITSTATUS(status));
    } else {
      exit_code_ = 128u + static_cast<std::uint32_t>(WTERMSIG(status));
    }
    return exit_code_;
  }

  std::expected<std::optional<std::uint32_t>, std::string> wait(std::chrono::milliseconds limit) {
    auto state = poll();
    if (!state || *state || limit <= std::chrono::milliseconds(0)) return state;
    if (!pidfd_) {
      std::this_thread::sleep_for(limit);
      return poll();
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    pollfd ended{pidfd_.get(), POLLIN, 0};
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      const int rc = ::poll(&ended, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
      if (rc >= 0) break;
      if (errno != EINTR) return std::unexpected(system_error_text(errno));
    }
    return poll();
  }

 private:
  pid_t pid_;
  FileDescriptor pidfd_;
  std::optional<std::uint32_t> exit_code_;
};

ChildProcess::ChildProcess(std::unique_ptr<Native> native) : native_(std::move(native)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&&) noexcept = default;
ChildProcess::~ChildProcess() = default;

std::expected<std::optional<std::uint32_t>, std::string> ChildProcess::poll_exit_code() { return native_->poll(); }

std::expected<std::optional<std::uint32_t>, std::string> ChildProcess::wait_exit_code(std::chrono::milliseconds limit) {
  return native_->wait(limit);
}

std::expected<ChildProcess, std::string> start_hidden(const std::string& program,
                                                      std::span<const ProgramArgument> arguments) {
  std::vector<std::string> texts;
  texts.reserve(arguments.size() + 1);
  texts.push_back(program);
  for (const ProgramArgument& argument : arguments) texts.push_back(argument.text);
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  // glibc reports a failed exec (missing file, not executable) as the
  // result of posix_spawn itself.
  const int rc = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return std::unexpected(system_error_text(rc));
  return ChildProcess(std::make_unique<ChildProcess::Native>(pid));
}

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

}  // namespace installer::platform
