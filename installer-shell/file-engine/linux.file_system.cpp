// The engine's file calls on Linux, through POSIX.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "file_system.h"
#include "platform/linux/linux.directory_stream.h"
#include "platform/linux/linux.handle.h"

namespace file_engine {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kChunk = std::size_t{4} << 20U;

FileError error_of(int code) {
  switch (code) {
    case EBUSY:
    case ETXTBSY:
      return {Fault::locked, {}};
    case EROFS:
      return {Fault::read_only, {}};
    case ENOSPC:
    case EDQUOT:
      return {Fault::no_space, {}};
    case EACCES:
    case EPERM:
      return {Fault::no_rights, {}};
    case ENOENT:
    case ENOTDIR:
      return {Fault::missing, {}};
    default:
      return {Fault::other, std::strerror(code)};
  }
}

std::unexpected<FileError> last_error() { return std::unexpected(error_of(errno)); }

using installer::platform::FileDescriptor;

// Closes now and tells whether the close went well: a write the system
// held back can fail here.
bool close_now(FileDescriptor& fd) { return ::close(fd.release()) == 0; }

Done write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return last_error();
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// Copies the rest of `in` to `out` in chunks: copy_file_range (the kernel
// copies, or shares the blocks where the volume can), read and write where
// it cannot or where the bytes are wanted (a digest taken in the same pass).
Done copy_descriptor(int in, int out, const CopyOptions& options) {
  std::uint64_t copied = 0;
  bool kernel_copy = !options.bytes;
  // One buffer per thread for every file it copies: a batch copies
  // thousands of small files.
  thread_local std::string buffer;
  for (;;) {
    crash_point();
    ssize_t moved = -1;
    if (kernel_copy) {
      moved = ::copy_file_range(in, nullptr, out, nullptr, kChunk, 0);
      if (moved < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        kernel_copy = false;
        continue;
      }
    } else {
      if (buffer.empty()) buffer.resize(std::size_t{1} << 20U);
      moved = ::read(in, buffer.data(), buffer.size());
      if (moved > 0) {
        const std::string_view piece(buffer.data(), static_cast<std::size_t>(moved));
        if (options.bytes) options.bytes(piece);
        if (auto written = write_all(out, piece); !written) return written;
      }
    }
    if (moved < 0 && errno == EINTR) continue;
    if (moved < 0) return last_error();
    if (moved == 0) return {};
    copied += static_cast<std::uint64_t>(moved);
    if (options.progress) options.progress(copied);
  }
}

// The copy takes its source's mode (an executable stays one), owner where
// this account may give it, and times: a copied original comes back as
// it was. The owner goes first, as changing it clears set-id bits.
Done keep_metadata(int out, const struct stat& source, Mode mode) {
  (void)::fchown(out, source.st_uid, source.st_gid);
  const mode_t bits = (source.st_mode & 07777) | (mode == Mode::writable ? S_IWUSR : 0);
  if (::fchmod(out, bits) != 0) return last_error();
  const std::array<timespec, 2> times{source.st_atim, source.st_mtim};
  (void)::futimens(out, times.data());
  return {};
}

Done finish(FileDescriptor& out, Durability durability) {
  crash_point();
  if (durability == Durability::now && ::fdatasync(out.get()) != 0) return last_error();
  // The data starts on its way to the disk now, while the next files are
  // copied, so the volume's flush finds little left to write. Only a start:
  // the flush still makes it durable, so a failure here changes nothing.
  if (durability == Durability::with_volume) (void)::sync_file_range(out.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  if (!close_now(out)) return last_error();
  return {};
}

}  // namespace

std::expected<AppendFile, FileError> AppendFile::open(const fs::path& path, std::uint64_t keep_bytes) {
  crash_point();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return last_error();
  AppendFile file(fd);
  if (::ftruncate(fd, static_cast<off_t>(keep_bytes)) != 0 || ::lseek(fd, 0, SEEK_END) < 0) return last_error();
  return file;
}

AppendFile::AppendFile(AppendFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

AppendFile::~AppendFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

Done AppendFile::append(std::string_view bytes) {
  crash_point();
  return write_all(static_cast<int>(handle_), bytes);
}

Done AppendFile::flush() {
  crash_point();
  if (::fdatasync(static_cast<int>(handle_)) != 0) return last_error();
  return {};
}

Done copy_durably(const fs::path& from, const fs::path& to, const CopyOptions& options) {
  FileDescriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in) return last_error();
  struct stat source {};
  if (::fstat(in.get(), &source) != 0) return last_error();
  crash_point();
  FileDescriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!out) return last_error();
  if (auto copied = copy_descriptor(in.get(), out.get(), options); !copied) return copied;
  if (auto kept = keep_metadata(out.get(), source, options.mode); !kept) return kept;
  return finish(out, options.durability);
}

Done write_flushed(const fs::path& to, std::string_view bytes) {
  crash_point();
  FileDescriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!out) return last_error();
  if (auto written = write_all(out.get(), bytes); !written) return written;
  return finish(out, Durability::now);
}

Done link_file(const fs::path& existing, const fs::path& link) {
  crash_point();
  if (::link(existing.c_str(), link.c_str()) != 0) return last_error();
  return {};
}

namespace {

// Makes the names in a folder durable: a rename or a removal in it.
Done flush_folder(const fs::path& folder) {
  FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return last_error();
  if (::fsync(fd.get()) != 0) return last_error();
  return {};
}

// A move between two file systems (a game's subfolder mounted from another
// disk): a copy under a name of its own beside `to`, flushed, renamed over
// it, and that rename flushed, before `from` goes. Killed on the way, `from`
// is still whole and the move can be made again.
Done move_across(const fs::path& from, const fs::path& to) {
  fs::path part = to;
  part += ".lumetra-part";
  if (auto copied = copy_durably(from, part, {Durability::now, Mode::source, nullptr, nullptr}); !copied) return copied;
  crash_point();
  if (::rename(part.c_str(), to.c_str()) != 0) return last_error();
  if (auto flushed = flush_folder(to.parent_path()); !flushed) return flushed;
  crash_point();
  if (::unlink(from.c_str()) != 0 && errno != ENOENT) return last_error();
  return {};
}

}  // namespace

Done move_over(const fs::path& from, const fs::path& to) {
  crash_point();
  if (::rename(from.c_str(), to.c_str()) == 0) return {};
  if (errno == EXDEV) return move_across(from, to);
  return last_error();
}

Done remove_file(const fs::path& path) {
  crash_point();
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return last_error();
  return {};
}

Done make_folder(const fs::path& path) {
  crash_point();
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return last_error();
  return {};
}

Done make_folders(const fs::path& path) {
  std::error_code error;
  if (path.empty() || fs::is_directory(path, error)) return {};
  if (path.has_parent_path() && path.parent_path() != path) {
    if (auto parent = make_folders(path.parent_path()); !parent) return parent;
  }
  return make_folder(path);
}

Done flush_volume(const fs::path& path) {
  crash_point();
  FileDescriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return last_error();
  if (::syncfs(folder.get()) != 0) return last_error();
  return {};
}

std::expected<PathKind, FileError> path_kind(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return PathKind::missing;
    return last_error();
  }
  if (S_ISLNK(status.st_mode)) return PathKind::link;
  if (S_ISDIR(status.st_mode)) return PathKind::folder;
  if (S_ISREG(status.st_mode)) return PathKind::file;
  return PathKind::other;
}

namespace {

// Empties the folder open as `folder`: every name in it is opened without
// following a link (O_NOFOLLOW), so a link is removed as a name, never
// entered.
Done empty_folder(int folder) {
  using installer::platform::DirectoryStream;
  const int listing = ::dup(folder);
  if (listing < 0) return last_error();
  DirectoryStream stream(::fdopendir(listing));
  if (!stream) {
    ::close(listing);
    return last_error();
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(stream.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  for (const std::string& name : names) {
    FileDescriptor inner(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!inner) {
      // Not a folder (a file, or a link of any kind): the name goes.
      if ((errno != ENOTDIR && errno != ELOOP) || ::unlinkat(folder, name.c_str(), 0) != 0) {
        if (errno != ENOENT) return last_error();
      }
      continue;
    }
    if (auto emptied = empty_folder(inner.get()); !emptied) return emptied;
    if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return last_error();
  }
  return {};
}

}  // namespace

Done remove_tree(const fs::path& path) {
  FileDescriptor folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder) {
    if (errno == ENOENT) return {};
    if (errno != ENOTDIR && errno != ELOOP) return last_error();
    return remove_file(path);
  }
  if (auto emptied = empty_folder(folder.get()); !emptied) return emptied;
  crash_point();
  if (::rmdir(path.c_str()) != 0 && errno != ENOENT) return last_error();
  return {};
}

bool folds_case(const fs::path& folder) {
  FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return false;
  int flags = 0;
  if (::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) return false;
  return (static_cast<unsigned>(flags) & FS_CASEFOLD_FL) != 0;
}

// Lower case for the letters of the scripts a game's files are named in:
// Latin (ASCII and Latin-1) and Cyrillic, as the kernel's UTF-8 casefold
// maps them.
std::string folded(std::string_view name) {
  std::u32string wide;
  for (std::size_t i = 0; i < name.size();) {
    const auto byte = static_cast<unsigned char>(name[i]);
    const std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    if (i + length > name.size()) return std::string(name);
    char32_t code = length == 1 ? byte : byte & (0xFFU >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) code = (code << 6U) | (static_cast<unsigned char>(name[i + k]) & 0x3FU);
    i += length;
    if ((code >= U'A' && code <= U'Z') || (code >= 0xC0 && code <= 0xDE && code != 0xD7) ||
        (code >= 0x410 && code <= 0x42F)) {
      code += 0x20;
    } else if (code >= 0x400 && code <= 0x40F) {
      code += 0x50;
    }
    wide.push_back(code);
  }
  std::string out;
  for (const char32_t code : wide) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0U | (code >> 6U));
      out += static_cast<char>(0x80U | (code & 0x3FU));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0U | (code >> 12U));
      out += static_cast<char>(0x80U | ((code >> 6U) & 0x3FU));
      out += static_cast<char>(0x80U | (code & 0x3FU));
    } else {
      out += static_cast<char>(0xF0U | (code >> 18U));
      out += static_cast<char>(0x80U | ((code >> 12U) & 0x3FU));
      out += static_cast<char>(0x80U | ((code >> 6U) & 0x3FU));
      out += static_cast<char>(0x80U | (code & 0x3FU));
    }
  }
  return out;
}

Done check_replaceable(const fs::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return last_error();
  // No write bit for anyone: the owner marked it read-only (the superuser
  // could write it anyway, but the player's choice stands).
  if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return std::unexpected(FileError{Fault::read_only, {}});
  return {};
}

std::uint64_t block_size(const fs::path& path) {
  struct statvfs volume {};
  if (::statvfs(path.c_str(), &volume) != 0 || volume.f_frsize == 0) return 4096;
  return volume.f_frsize;
}

bool can_link(const fs::path& folder, const fs::path& keep) {
  constexpr unsigned long kFat = 0x4d44;          // MSDOS_SUPER_MAGIC
  constexpr unsigned long kExfat = 0x2011BAB0UL;  // EXFAT_SUPER_MAGIC
  struct stat a {};
  struct stat b {};
  if (::stat(folder.c_str(), &a) != 0 || ::stat(keep.c_str(), &b) != 0 || a.st_dev != b.st_dev) return false;
  struct statfs volume {};
  if (::statfs(folder.c_str(), &volume) != 0) return false;
  const auto type = static_cast<unsigned long>(volume.f_type);
  return type != kFat && type != kExfat;
}

std::optional<std::uint64_t> free_bytes(const fs::path& path) {
  struct statvfs volume {};
  if (::statvfs(path.c_str(), &volume) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(volume.f_bavail) * volume.f_frsize;
}

}  // namespace file_engine
