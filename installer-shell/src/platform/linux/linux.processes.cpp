// Child processes through POSIX spawn, waits and signals.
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
#include "platform/linux/linux.file_lock.h"
#include "platform/linux/linux.handle.h"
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
  Native(pid_t pid, bool own_group)
      : pid_(pid), own_group_(own_group), pidfd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}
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

  // The group keeps the child's pid as its id; until the child is reaped
  // no other group can take that id, so the signal reaches only its tree.
  std::expected<void, std::string> end_tree() {
    if (exit_code_ || pid_ <= 0) return {};
    const pid_t target = own_group_ ? -pid_ : pid_;
    if (::kill(target, SIGKILL) == 0 || errno == ESRCH) return {};
    return std::unexpected(system_error_text(errno));
  }

 private:
  pid_t pid_;
  bool own_group_;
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

std::expected<void, std::string> ChildProcess::end_tree() { return native_->end_tree(); }

namespace {

// posix_spawn's attributes and file actions, released however the start
// ends.
class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawnattr_init(&attributes_);
    ::posix_spawn_file_actions_init(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attributes_);
  }

  // A group of its own, with the child's pid as its id.
  int own_group() {
    const int rc = ::posix_spawnattr_setpgroup(&attributes_, 0);
    return rc != 0 ? rc : ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETPGROUP);
  }
  // A descriptor duplicated onto itself stays open across the exec: the
  // close-on-exec mark is cleared in the child alone.
  int keep_open(int descriptor) { return ::posix_spawn_file_actions_adddup2(&actions_, descriptor, descriptor); }

  const posix_spawnattr_t* attributes() const { return &attributes_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }

 private:
  posix_spawnattr_t attributes_{};
  posix_spawn_file_actions_t actions_{};
};

}  // namespace

std::expected<ChildProcess, std::string> start_hidden(const std::string& program,
                                                      std::span<const ProgramArgument> arguments,
                                                      const ChildStart& start) {
  std::vector<std::string> texts;
  texts.reserve(arguments.size() + 1);
  texts.push_back(program);
  for (const ProgramArgument& argument : arguments) texts.push_back(argument.text);
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  SpawnSetup setup;
  if (start.own_tree) {
    if (const int rc = setup.own_group(); rc != 0) return std::unexpected(system_error_text(rc));
  }
  if (start.lock != nullptr) {
    if (const int rc = setup.keep_open(start.lock->native().descriptor()); rc != 0) {
      return std::unexpected(system_error_text(rc));
    }
  }
  pid_t pid = 0;
  // glibc reports a failed exec (missing file, not executable) as the
  // result of posix_spawn itself.
  const int rc = ::posix_spawn(&pid, program.c_str(), setup.actions(), setup.attributes(), argv.data(), environ);
  if (rc != 0) return std::unexpected(system_error_text(rc));
  return ChildProcess(std::make_unique<ChildProcess::Native>(pid, start.own_tree));
}

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

}  // namespace installer::platform
