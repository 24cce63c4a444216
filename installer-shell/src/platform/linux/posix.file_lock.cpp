/*
 * Takes an exclusive flock on a file without waiting, creating the file when it is missing, and
 * moves the open descriptor into the FileLock that stands for the lock.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/linux/posix.file_lock.h"

namespace installer::platform {

FileLock::FileLock(std::unique_ptr<Native> native) : native_(std::move(native)) {}
FileLock::FileLock(FileLock&&) noexcept = default;
FileLock& FileLock::operator=(FileLock&&) noexcept = default;
FileLock::~FileLock() = default;

std::expected<std::optional<FileLock>, std::string> try_lock_file(const std::filesystem::path& path) {
  // O_NOFOLLOW: a link planted in the lock's place is refused, not followed.
  FileDescriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!file) return std::unexpected(system_error_text(errno));
  int rc = 0;
  do {
    rc = ::flock(file.get(), LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // Held through another open of the file, even one in this same process: an empty result, not
    // an error.
    if (errno == EWOULDBLOCK) return std::nullopt;
    return std::unexpected(system_error_text(errno));
  }
  return FileLock(std::make_unique<FileLock::Native>(std::move(file)));
}

}  // namespace installer::platform
