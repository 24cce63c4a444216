// The process list and program starts through /proc and POSIX spawn.
// Processes from /proc: every numeric entry is a process, its "exe" link
// the image path. Starting a program goes through a short-lived
// intermediate child, so the started program is adopted by init and the
// shell keeps nothing of it (no zombie, no handle).
#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/files.h"
#include "platform/linux/linux.directory_stream.h"
#include "platform/process_list.h"

extern char** environ;

namespace installer::platform {
namespace {

std::optional<std::string> read_link(const std::string& link) {
  std::string target(4096, '\0');
  for (;;) {
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

std::optional<std::uint32_t> process_id_of(std::string_view name) {
  std::uint32_t id = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id);
  if (error != std::errc() || end != name.data() + name.size() || name.empty()) return std::nullopt;
  return id;
}

// The image's file name; for processes whose "exe" cannot be read (kernel
// threads, other users' processes) the short name from "comm".
std::string executable_name_of(std::uint32_t id) {
  const std::string base = "/proc/" + std::to_string(id);
  if (auto image = read_link(base + "/exe")) return std::filesystem::path(*image).filename().string();
  auto comm = read_file(base + "/comm");
  if (!comm) return {};
  while (!comm->empty() && comm->back() == '\n') comm->pop_back();
  return *comm;
}

std::string snapshot_error_text(int code) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
  return std::string(std::strerror(code)) + " (" + hex + ")";
}

class SpawnFileActions {
 public:
  SpawnFileActions() { ::posix_spawn_file_actions_init(&actions_); }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;
  ~SpawnFileActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { ::posix_spawnattr_init(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

// A process that has ended and waits for its parent to collect it (state
// Z or X in /proc/<id>/stat, after the name in parentheses): it runs
// nothing and holds no file, and its image can no longer be read.
bool has_ended(std::uint32_t id) {
  const auto stat = read_file("/proc/" + std::to_string(id) + "/stat");
  if (!stat) return false;
  const std::size_t name_end = stat->rfind(')');
  if (name_end == std::string::npos || name_end + 2 >= stat->size()) return false;
  const char state = (*stat)[name_end + 2];
  return state == 'Z' || state == 'X';
}

}  // namespace

std::expected<std::vector<ProcessEntry>, std::string> list_processes() {
  const DirectoryStream proc(::opendir("/proc"));
  if (!proc) return std::unexpected(snapshot_error_text(errno));
  std::vector<ProcessEntry> entries;
  while (const dirent* entry = ::readdir(proc.get())) {
    const auto id = process_id_of(entry->d_name);
    if (!id || has_ended(*id)) continue;
    entries.push_back({*id, executable_name_of(*id)});
  }
  return entries;
}

std::optional<std::filesystem::path> process_image_path(std::uint32_t id) {
  auto image = read_link("/proc/" + std::to_string(id) + "/exe");
  if (!image) return std::nullopt;
  return std::filesystem::path(*image);
}

std::optional<std::string> process_program_argument(std::uint32_t id) {
  auto command_line = read_file("/proc/" + std::to_string(id) + "/cmdline");
  if (!command_line || command_line->empty()) return std::nullopt;
  command_line->resize(std::min(command_line->find('\0'), command_line->size()));
  return std::move(*command_line);
}

std::optional<std::vector<std::string>> process_command_line(std::uint32_t id) {
  const auto bytes = read_file("/proc/" + std::to_string(id) + "/cmdline");
  if (!bytes || bytes->empty()) return std::nullopt;
  std::vector<std::string> arguments;
  std::string_view rest = *bytes;
  while (!rest.empty()) {
    const auto end = std::min(rest.find('\0'), rest.size());
    arguments.emplace_back(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return arguments;
}

std::expected<void, std::string> start_program(const std::filesystem::path& program,
                                               const std::filesystem::path& working_folder,
                                               std::span<const std::string> arguments) {
  // Everything that allocates happens before fork(): the intermediate child
  // of a threaded process only calls posix_spawn and _exit.
  std::string program_text = program.string();
  SpawnFileActions actions;
  if (const int rc = ::posix_spawn_file_actions_addchdir_np(actions.get(), working_folder.c_str()); rc != 0) {
    return std::unexpected(system_error_text(rc));
  }
  SpawnAttributes attributes;
  sigset_t no_signals;
  sigemptyset(&no_signals);
  sigset_t default_signals;
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  ::posix_spawnattr_setsigmask(attributes.get(), &no_signals);
  ::posix_spawnattr_setsigdefault(attributes.get(), &default_signals);
  ::posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<std::string> texts(arguments.begin(), arguments.end());
  std::vector<char*> argv{program_text.data()};
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  const pid_t intermediate = ::fork();
  if (intermediate < 0) return std::unexpected(system_error_text(errno));
  if (intermediate == 0) {
    pid_t game = 0;
    const int rc = ::posix_spawn(&game, program_text.c_str(), actions.get(), attributes.get(), argv.data(), environ);
    ::_exit(rc < 256 ? rc : EIO);
  }
  int status = 0;
  while (::waitpid(intermediate, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(system_error_text(errno));
  }
  if (!WIFEXITED(status)) return std::unexpected(system_error_text(ECHILD));
  if (const int rc = WEXITSTATUS(status); rc != 0) return std::unexpected(system_error_text(rc));
  return {};
}

}  // namespace installer::platform
