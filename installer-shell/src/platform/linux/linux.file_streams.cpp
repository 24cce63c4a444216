// Reading and writing files through POSIX descriptors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/file_streams.h"
#include "platform/files.h"
#include "platform/linux/linux.handle.h"
#include "platform/linux/linux.regular_file.h"

namespace installer::platform {

// Reads ranges of a regular file at explicit offsets and writes new files front to back, over
// descriptors held by move-only objects. The reader uses pread, so reads share no file position,
// while the writer depends on its descriptor's own position, which write and copy_from both
// advance. copy_from lets the kernel move the bytes and falls back to read_into and write where it
// cannot. A writer should be ended with close, because the destructor drops any error that closing
// reports.
struct FileReader::Handle {
  FileDescriptor fd;
};

FileReader::FileReader(std::unique_ptr<Handle> handle, std::uint64_t size) : handle_(std::move(handle)), size_(size) {}
FileReader::FileReader(FileReader&&) noexcept = default;
FileReader& FileReader::operator=(FileReader&&) noexcept = default;
FileReader::~FileReader() = default;

std::expected<FileReader, std::string> FileReader::open(const std::filesystem::path& path) {
  auto file = open_regular_file(path);
  if (!file) return std::unexpected(file.error());
  // The size is the one seen at opening; later growth or truncation of the file does not change
  // it.
  return FileReader(std::make_unique<Handle>(Handle{std::move(file->fd)}), file->state.size);
}

std::expected<std::string, std::string> FileReader::read_at(std::uint64_t offset, std::size_t count) const {
  std::string bytes(count, '\0');
  if (auto read = read_into(offset, bytes); !read) return std::unexpected(read.error());
  return bytes;
}

// Fills the whole span or fails, since pread may return fewer bytes than asked; after a failure
// the front of the span may already be overwritten.
std::expected<void, std::string> FileReader::read_into(std::uint64_t offset, std::span<char> bytes) const {
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n =
        ::pread(handle_->fd.get(), bytes.data() + got, bytes.size() - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_error_text(errno));
    }
    if (n == 0) return std::unexpected(system_error_text(EIO));  // the file ends before the bytes asked for
    got += static_cast<std::size_t>(n);
  }
  return {};
}

namespace {

// The flag marks the errors that mean no room is left: a full disk or an exhausted quota.
WriteError write_error(int code) { return {system_error_text(code), code == ENOSPC || code == EDQUOT}; }

}  // namespace

struct NewFile::Handle {
  FileDescriptor fd;
};

NewFile::NewFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
NewFile::NewFile(NewFile&&) noexcept = default;
NewFile& NewFile::operator=(NewFile&&) noexcept = default;
NewFile::~NewFile() = default;

std::expected<NewFile, WriteError> NewFile::create(const std::filesystem::path& path, NewFileAccess access) {
  // The process's umask can still clear bits of this mode.
  const mode_t mode = access == NewFileAccess::owner_data ? 0600 : access == NewFileAccess::owner_program ? 0700 : 0755;
  // O_EXCL with O_CREAT: an existing file, or a link in its place (even
  // one to nothing), fails rather than being written through.
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd) return std::unexpected(write_error(errno));
  return NewFile(std::make_unique<Handle>(Handle{std::move(fd)}));
}

std::expected<void, WriteError> NewFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(handle_->fd.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(write_error(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<void, WriteError> NewFile::copy_from(const FileReader& source, std::uint64_t offset,
                                                   std::uint64_t count) {
  // The call advances this offset itself and leaves the source's own position alone; the null for
  // the target makes it write at, and move, the target's position.
  auto from = static_cast<off_t>(offset);
  while (count > 0) {
    // One call asks for at most 1 GiB, so 2.5 GiB takes at least three rounds.
    const ssize_t n = ::copy_file_range(source.handle().fd.get(), &from, handle_->fd.get(), nullptr,
                                        static_cast<std::size_t>(std::min<std::uint64_t>(count, 1U << 30U)), 0);
    if (n > 0) {
      count -= static_cast<std::uint64_t>(n);
      continue;
    }
    if (n == 0) return std::unexpected(write_error(EIO));  // the source ended first
    if (errno == EINTR) continue;
    // These errors say the call does not work here, not that the copy failed. They may come after
    // some rounds have succeeded: from and count already reflect those, so the buffered loop goes
    // on from the same place.
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
      return std::unexpected(write_error(errno));
    }
    // A pair of file systems the call does not join: through a buffer.
    std::string buffer(static_cast<std::size_t>(std::min<std::uint64_t>(count, 1U << 20U)), '\0');
    while (count > 0) {
      const std::span<char> piece(buffer.data(),
                                  static_cast<std::size_t>(std::min<std::uint64_t>(count, buffer.size())));
      if (auto read = source.read_into(static_cast<std::uint64_t>(from), piece); !read) {
        // A failed read says nothing about room on the target, so the flag stays false.
        return std::unexpected(WriteError{read.error(), false});
      }
      if (auto written = write({piece.data(), piece.size()}); !written) return written;
      from += static_cast<off_t>(piece.size());
      count -= piece.size();
    }
  }
  return {};
}

std::expected<void, WriteError> NewFile::close() {
  // A second close finds no descriptor and succeeds.
  if (!handle_->fd) return {};
  // The descriptor is released before the result is known, so a failed close is not repeated by
  // the destructor on a number that may have been reused.
  if (::close(handle_->fd.release()) != 0) return std::unexpected(write_error(errno));
  return {};
}

}  // namespace installer::platform
