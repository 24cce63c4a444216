/*
 * Reads existing files at given offsets and writes new ones front to back. FileReader::open admits
 * regular files only and notes their size; read_at then returns the full count or an error.
 * NewFile goes from create through write to close, and its errors carry a flag for a full disk.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_streams.h"
#include "platform/files.h"
#include "platform/linux/posix.handle.h"

namespace installer::platform {

struct FileReader::Handle {
  FileDescriptor fd;
};

FileReader::FileReader(std::unique_ptr<Handle> handle, std::uint64_t size) : handle_(std::move(handle)), size_(size) {}
FileReader::FileReader(FileReader&&) noexcept = default;
FileReader& FileReader::operator=(FileReader&&) noexcept = default;
FileReader::~FileReader() = default;

std::expected<FileReader, std::string> FileReader::open(const std::filesystem::path& path) {
  // c_str() would end at an embedded NUL and open a different, shorter path.
  if (path.native().find('\0') != std::string::npos) return std::unexpected(system_error_text(EINVAL));
  // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, and O_NOCTTY keeps a
  // terminal from becoming the controlling one; both kinds are then refused by the type check.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return std::unexpected(system_error_text(errno));
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return std::unexpected(system_error_text(errno));
  if (S_ISDIR(status.st_mode)) return std::unexpected(system_error_text(EISDIR));
  if (!S_ISREG(status.st_mode)) return std::unexpected(system_error_text(EINVAL));
  return FileReader(std::make_unique<Handle>(Handle{std::move(fd)}),
                    static_cast<std::uint64_t>(status.st_size < 0 ? 0 : status.st_size));
}

std::expected<std::string, std::string> FileReader::read_at(std::uint64_t offset, std::size_t count) const {
  std::string bytes(count, '\0');
  std::size_t got = 0;
  while (got < count) {
    // pread leaves the file position alone and may return less than asked: after 60 of 100 bytes,
    // the next round asks for 40 at offset + 60.
    const ssize_t n = ::pread(handle_->fd.get(), bytes.data() + got, count - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_error_text(errno));
    }
    if (n == 0) return std::unexpected(system_error_text(EIO));  // the file ends before the bytes asked for
    got += static_cast<std::size_t>(n);
  }
  return bytes;
}

namespace {

// The flag is true for a full disk and for an exhausted quota alike.
WriteError write_error(int code) { return {system_error_text(code), code == ENOSPC || code == EDQUOT}; }

}  // namespace

struct NewFile::Handle {
  FileDescriptor fd;
};

NewFile::NewFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
NewFile::NewFile(NewFile&&) noexcept = default;
NewFile& NewFile::operator=(NewFile&&) noexcept = default;
NewFile::~NewFile() = default;

std::expected<NewFile, WriteError> NewFile::create(const std::filesystem::path& path, bool executable) {
  // O_EXCL with O_CREAT: an existing file, or a link in its place (even
  // one to nothing), fails rather than being written through.
  FileDescriptor fd(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, executable ? 0700 : 0600));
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
    // A write may take part of the bytes; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<void, WriteError> NewFile::close() {
  if (!handle_->fd) return {};
  // Released before closing, so the owner does not close the number again even when this fails. A
  // second call finds no descriptor and succeeds.
  if (::close(handle_->fd.release()) != 0) return std::unexpected(write_error(errno));
  return {};
}

}  // namespace installer::platform
