// A lock held through an open file, across the user's session: taken
// without waiting, it lasts while any process holds the open file, so a
// child started with it (platform/processes.h) keeps it after the process
// that took it is gone. POSIX: flock on the file; Windows: the file opened
// without sharing.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace installer::platform {

class FileLock {
 public:
  class Native;  // per-OS state
  explicit FileLock(std::unique_ptr<Native> native);
  FileLock(FileLock&&) noexcept;
  FileLock& operator=(FileLock&&) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  // Lets go of this process's hold; a child handed the lock keeps it.
  ~FileLock();

  // Lets go and deletes the lock file, for a holder that knows no child of
  // its still holds it (on Windows the file goes by itself with its last
  // handle). A holder that waits for the lock meanwhile takes it afresh.
  void remove();

  Native& native() const { return *native_; }

 private:
  std::unique_ptr<Native> native_;
};

// The lock of the file at `path` (created when missing), or nullopt when
// another holder has it, or the system text when the file cannot be
// opened. Never waits. The file lasts no longer than its holders unless a
// holder ends without remove() (a child handed it, a crash).
std::expected<std::optional<FileLock>, std::string> try_lock_file(const std::filesystem::path& path);

}  // namespace installer::platform
