// Temporary and private folders through POSIX calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "platform/files.h"
#include "platform/linux/linux.handle.h"
#include "platform/temp_files.h"

namespace installer::platform {

namespace {

// Whether others may rename or replace what this account makes in the
// folder: it is writable by others (its group, everyone, or an owner who is
// neither this account nor root) and lacks the sticky bit that would keep
// each one's entries their own.
bool shared_without_sticky_bit(const struct stat& status) {
  if ((status.st_mode & S_ISVTX) != 0) return false;
  const bool others_write = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  const bool owner_other = status.st_uid != ::geteuid() && status.st_uid != 0;
  return others_write || owner_other;
}

// $XDG_RUNTIME_DIR when it is this account's own folder that no one else
// may enter, as the session manager makes it.
std::optional<std::filesystem::path> private_runtime_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime != '/') return std::nullopt;
  struct stat status {};
  if (::lstat(runtime, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() ||
      (status.st_mode & 077) != 0) {
    return std::nullopt;
  }
  return std::filesystem::path(runtime);
}

}  // namespace

std::string unsafe_temporary_folder_sentence(const std::string& folder) {
  return "Во временную папку " + folder +
         " могут писать другие пользователи, и она не защищает файлы одного от другого (у нее нет бита sticky). "
         "Укажите в переменной TMPDIR папку, в которую пишете только вы, и запустите установщик снова";
}

std::expected<std::filesystem::path, std::string> temporary_folder() {
  const char* tmpdir = std::getenv("TMPDIR");
  const std::filesystem::path chosen =
      tmpdir != nullptr && *tmpdir != '\0' ? std::filesystem::path(tmpdir) : std::filesystem::path("/tmp");
  struct stat status {};
  if (::stat(chosen.c_str(), &status) != 0 || !shared_without_sticky_bit(status)) return chosen;
  if (auto runtime = private_runtime_folder()) return *runtime;
  return std::unexpected(unsafe_temporary_folder_sentence(path_text(chosen)));
}

std::expected<DirectoryCreation, std::string> create_directory(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return DirectoryCreation::created;
  if (errno == EEXIST) return DirectoryCreation::already_exists;
  return std::unexpected(system_error_text(errno));
}

// The same mode as every folder made here: the owner's alone.
std::expected<DirectoryCreation, std::string> create_private_directory(const std::filesystem::path& path) {
  return platform::create_directory(path);
}

// A file's own mode does not guard its deletion on POSIX; the folder's does.
std::expected<void, std::string> delete_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) == 0) return {};
  return std::unexpected(system_error_text(errno));
}

std::expected<void, std::string> remove_empty_directory(const std::filesystem::path& path) {
  if (::rmdir(path.c_str()) == 0) return {};
  return std::unexpected(system_error_text(errno));
}

namespace {

FileIdentity identity_of(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

bool is_plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

std::optional<FileIdentity> folder_identity(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
  return identity_of(status);
}

bool owned_by_this_account(const std::filesystem::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && status.st_uid == ::geteuid();
}

bool remove_own_folder(const std::filesystem::path& folder, const FileIdentity& identity,
                       std::span<const std::string_view> names) {
  // O_NOFOLLOW: a link in the folder's place is not opened at all. The
  // entries are then deleted through the open folder itself, so a rename
  // after the check cannot point the deletions elsewhere.
  FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!directory) return false;
  struct stat status {};
  if (::fstat(directory.get(), &status) != 0 || identity_of(status) != identity) return false;
  for (std::string_view name : names) {
    if (is_plain_name(name)) (void)::unlinkat(directory.get(), std::string(name).c_str(), 0);
  }
  // rmdir takes a path; it never follows a link and removes only an empty
  // folder, and the path is checked once more just before.
  if (folder_identity(folder) != identity) return false;
  return ::rmdir(folder.c_str()) == 0;
}

}  // namespace installer::platform
