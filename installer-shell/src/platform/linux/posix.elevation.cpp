#include <unistd.h>

#include <cerrno>

#include "platform/elevation.h"
#include "platform/files.h"

namespace installer::platform {

bool elevation_available() { return false; }

bool process_elevated() { return false; }

std::expected<void, std::string> restart_elevated() { return std::unexpected(std::string(kElevationUnavailable)); }

std::expected<bool, std::string> folder_allows_changes(const std::filesystem::path& folder) {
  // Adding and deleting entries needs write and search rights on the folder.
  if (::access(folder.c_str(), W_OK | X_OK) == 0) return true;
  if (errno == EACCES || errno == EROFS || errno == EPERM) return false;
  return std::unexpected(system_error_text(errno));
}

}  // namespace installer::platform
