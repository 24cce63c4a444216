/*
 * Locates the package's files and reads them under a size cap; both readers go through
 * read_bounded and differ only in name, limit and message.
 */
#include "kernel/package_files.h"

#include "platform/files.h"

namespace installer {

// With std::filesystem's / operator an absolute name would replace the folder instead of extending
// it.
std::filesystem::path package_file(const std::string& assets_folder, std::string_view name) {
  return platform::to_path(assets_folder) / platform::to_path(name);
}

namespace {

std::expected<std::string, std::string> read_bounded(const std::filesystem::path& path, std::size_t limit,
                                                     std::string_view too_large) {
  auto bytes = platform::read_file_at_most(path, limit);
  if (!bytes) return std::unexpected(bytes.error());
  // There are two layers of failure: the outer one is a read error, while an empty inner optional
  // means the limit was passed.
  std::optional<std::string>& contents = *bytes;
  if (!contents) return std::unexpected(std::string(too_large));
  return std::move(*contents);
}

}  // namespace

std::expected<std::string, std::string> read_package_json(const std::string& assets_folder) {
  return read_bounded(package_file(assets_folder, kPackageJson), kMaxPackageJsonBytes, kPackageJsonTooLarge);
}

std::expected<std::string, std::string> read_package_artwork(const std::string& assets_folder) {
  return read_bounded(package_file(assets_folder, kPackageArtwork), kMaxArtworkBytes, kArtworkTooLarge);
}

}  // namespace installer
