// Elevation on POSIX: none to ask for; the rights to change things as access() answers them.
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/elevation.h"
#include "platform/files.h"

namespace installer::platform {

bool elevation_available() { return false; }

bool process_elevated() { return false; }

bool elevation_as_other_account() { return false; }

std::expected<void, std::string> restart_elevated(std::span<const std::string> /*arguments*/,
                                                  std::chrono::milliseconds /*limit*/) {
  return std::unexpected(std::string(kElevationUnavailable));
}

std::expected<bool, std::string> folder_allows_changes(const std::filesystem::path& folder) {
  // Adding and deleting entries needs write and search rights on the folder.
  if (::access(folder.c_str(), W_OK | X_OK) == 0) return true;
  if (errno == EACCES || errno == EROFS || errno == EPERM) return false;
  return std::unexpected(system_error_text(errno));
}

std::expected<bool, std::string> file_allows_changes(const std::filesystem::path& file) {
  // Replacing the file as a whole is the folder's matter, checked there.
  if (::access(file.c_str(), W_OK) == 0) return true;
  if (errno == EACCES || errno == EROFS || errno == EPERM || errno == ETXTBSY) return false;
  return std::unexpected(system_error_text(errno));
}

bool folder_on_network(const std::filesystem::path& folder) {
  struct statfs facts {};
  if (::statfs(folder.c_str(), &facts) != 0) return false;
  // The kernel's magic numbers of its network file systems.
  constexpr std::uint32_t kNetwork[] = {
      0x6969,      // NFS
      0x517B,      // SMB
      0xFF534D42,  // CIFS
      0xFE534D42,  // SMB2
      0x5346414F,  // AFS
      0x00C36400,  // Ceph
      0x01021997,  // 9P
  };
  const auto type = static_cast<std::uint32_t>(facts.f_type);
  for (const std::uint32_t network : kNetwork) {
    if (type == network) return true;
  }
  return false;
}

}  // namespace installer::platform
