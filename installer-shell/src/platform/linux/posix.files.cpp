/*
 * Reads and writes whole files and turns errno values into text. read_file is read_file_at_most
 * without a practical limit, and both file directions retry calls that a signal interrupted.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/files.h"
#include "platform/linux/posix_handle.h"

namespace platform {

std::string system_error_text(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

std::expected<std::optional<std::string>, std::string> read_file_at_most(const std::filesystem::path& path,
                                                                         std::size_t limit) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::unexpected(system_error_text(errno));
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_error_text(errno));
    }
    if (n == 0) break;
    // Compared by subtraction so that nothing overflows; the size held stays within the limit.
    // With a limit of 10 and 8 bytes held, 2 more fit, while 3 end the read with an empty result,
    // not an error.
    if (static_cast<std::size_t>(n) > limit - bytes.size()) return std::nullopt;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
  auto bytes = read_file_at_most(path, std::numeric_limits<std::size_t>::max());
  if (!bytes) return std::unexpected(bytes.error());
  // The inner optional is filled here, since no file read into memory can exceed the largest
  // size_t.
  return std::move(**bytes);
}

std::expected<void, std::string> write_file(const std::filesystem::path& path, std::string_view bytes) {
  // An existing file is emptied at once, so a failure further down leaves it cut short.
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

}  // namespace platform
