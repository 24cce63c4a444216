// Whole-file reads and writes through POSIX descriptors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/files.h"
#include "platform/linux/linux.handle.h"
#include "platform/linux/linux.regular_file.h"

namespace installer::platform {

// Reads whole files, heads or tails, writes whole files, and holds a file open together with its
// device and inode identity. The readers go through open_regular_file, which follows links and
// checks the type on the opened descriptor, so the check and the reading concern the same file.
// file_identity and HeldFile use open_regular_itself instead, which refuses a link as the last
// path component. System errors become text here, with the number kept beside the message.
std::string system_error_text(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

std::expected<OpenedFile, std::string> open_regular_file(const std::filesystem::path& path) {
  // c_str() would end at an embedded NUL and open a different, shorter path.
  if (path.native().find('\0') != std::string::npos) return std::unexpected(system_error_text(EINVAL));
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang before the type check below;
  // O_NOCTTY keeps a terminal from becoming the controlling one.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) return std::unexpected(system_error_text(errno));
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return std::unexpected(system_error_text(errno));
  if (S_ISDIR(status.st_mode)) return std::unexpected(system_error_text(EISDIR));
  if (!S_ISREG(status.st_mode)) return std::unexpected(system_error_text(EINVAL));
  const FileState state{{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)},
                        static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0))};
  return OpenedFile{std::move(fd), state};
}

std::expected<FileTail, std::string> read_file_tail(
    const std::filesystem::path& path, const std::function<std::uint64_t(const FileState&)>& choose_start) {
  auto file = open_regular_file(path);
  if (!file) return std::unexpected(file.error());
  // The caller picks the start once the size is known, and it is clamped to the end: for a file of
  // 100 bytes a start of 250 becomes 100 and the tail is empty.
  FileTail tail{file->state, std::min(choose_start(file->state), file->state.size), {}};
  std::uint64_t wanted = tail.state.size - tail.start;
  if (wanted > std::numeric_limits<std::size_t>::max() / 2) return std::unexpected(system_error_text(EFBIG));
  tail.bytes.resize(static_cast<std::size_t>(wanted));
  std::size_t got = 0;
  while (got < tail.bytes.size()) {
    const ssize_t n =
        ::pread(file->fd.get(), tail.bytes.data() + got, tail.bytes.size() - got, static_cast<off_t>(tail.start + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_error_text(errno));
    }
    if (n == 0) break;  // cut short since it was opened
    got += static_cast<std::size_t>(n);
  }
  // If the file shrank, only the bytes really read are kept, while state.size still gives the size
  // at opening.
  tail.bytes.resize(got);
  return tail;
}

std::expected<std::optional<std::string>, std::string> read_file_at_most(const std::filesystem::path& path,
                                                                         std::size_t limit) {
  auto file = open_regular_file(path);
  if (!file) return std::unexpected(file.error());
  const FileDescriptor& fd = file->fd;
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_error_text(errno));
    }
    if (n == 0) break;
    // The subtraction cannot wrap, because bytes never grows past limit. With a limit of 100000
    // and 65536 bytes held, 34464 more still fit and 34465 give nullopt; a file of exactly the
    // limit is accepted.
    if (static_cast<std::size_t>(n) > limit - bytes.size()) return std::nullopt;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

std::expected<std::string, std::string> read_file_head(const std::filesystem::path& path, std::size_t count) {
  auto file = open_regular_file(path);
  if (!file) return std::unexpected(file.error());
  // The full count is allocated up front whatever the file's size; a shorter file is no error and
  // the text is cut to what was read.
  std::string bytes(count, '\0');
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::read(file->fd.get(), bytes.data() + got, count - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_error_text(errno));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

std::expected<void, std::string> write_file(const std::filesystem::path& path, std::string_view bytes) {
  // The old content is gone as soon as this succeeds, so a later failure leaves the file empty or
  // partly written. The mode applies only when the file is created.
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd) return std::unexpected(system_error_text(errno));
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_error_text(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // Closed here, not by the owner: write errors can surface only now.
  if (::close(fd.release()) != 0) return std::unexpected(system_error_text(errno));
  return {};
}

namespace {

// Opened to be read, never through a link, and only when a regular file.
std::expected<std::pair<FileDescriptor, FileIdentity>, int> open_regular_itself(const std::filesystem::path& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!file) return std::unexpected(errno);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return std::unexpected(errno);
  if (!S_ISREG(status.st_mode)) return std::unexpected(EINVAL);
  return std::pair{std::move(file),
                   FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)}};
}

}  // namespace

// Every failure gives nullopt, so a missing file, a link and an unreadable file look alike to the
// caller.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path) {
  auto opened = open_regular_itself(path);
  if (!opened) return std::nullopt;
  return opened->second;
}

std::expected<HeldFile, std::string> HeldFile::open(const std::filesystem::path& path) {
  auto opened = open_regular_itself(path);
  if (!opened) return std::unexpected(system_error_text(opened.error()));
  // release() hands the descriptor over to the HeldFile, which closes it from now on.
  return HeldFile(opened->first.release(), opened->second);
}

HeldFile::HeldFile(std::intptr_t handle, FileIdentity identity) : handle_(handle), identity_(identity) {}
// A moved-from object holds -1, which its destructor does not close.
HeldFile::HeldFile(HeldFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)), identity_(other.identity_) {}
HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
  if (this != &other) {
    // The inner exchange takes the other's descriptor and the outer one stores it here and returns
    // the previous one, which old closes at the end of this block.
    FileDescriptor old(static_cast<int>(std::exchange(handle_, std::exchange(other.handle_, -1))));
    identity_ = other.identity_;
  }
  return *this;
}
// The temporary owner closes the descriptor as it goes out of scope.
HeldFile::~HeldFile() { const FileDescriptor owned(static_cast<int>(handle_)); }

}  // namespace installer::platform
