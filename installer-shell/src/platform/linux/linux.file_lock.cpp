// File locks on POSIX: flock on an open descriptor.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"
#include "platform/linux/linux.file_lock.h"

namespace installer::platform {

FileLock::FileLock(std::unique_ptr<Native> native) : native_(std::move(native)) {}
FileLock::FileLock(FileLock&&) noexcept = default;
FileLock& FileLock::operator=(FileLock&&) noexcept = default;
FileLock::~FileLock() = default;

// Deleted while still held, so whoever takes the lock next either opened
// this file before and sees it gone (and opens afresh), or makes a new one.
void FileLock::remove() {
  if (!native_) return;
  (void)::unlink(native_->path().c_str());
  native_.reset();
}

namespace {

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

std::expected<std::optional<FileLock>, std::string> try_lock_file(const std::filesystem::path& path) {
  // A file deleted by its last holder between this open and the lock is
  // opened afresh; a few rounds are far more than two holders ever need.
  for (int round = 0; round < 16; ++round) {
    // O_NOFOLLOW: a link planted in the lock's place is refused, not followed.
    FileDescriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!file) return std::unexpected(system_error_text(errno));
    int rc = 0;
    do {
      rc = ::flock(file.get(), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      if (errno == EWOULDBLOCK) return std::nullopt;
      return std::unexpected(system_error_text(errno));
    }
    struct stat held {};
    struct stat named {};
    if (::fstat(file.get(), &held) != 0) return std::unexpected(system_error_text(errno));
    if (::stat(path.c_str(), &named) == 0 && same_file(held, named)) {
      return FileLock(std::make_unique<FileLock::Native>(std::move(file), path));
    }
  }
  return std::nullopt;
}

}  // namespace installer::platform
