#include "kernel/package_files.h"

#include "platform/files.h"

namespace installer {

std::filesystem::path package_file(const std::string& assets_folder, std::string_view name) {
  return platform::to_path(assets_folder) / platform::to_path(name);
}

std::expected<std::string, std::string> read_package_json(const std::string& assets_folder) {
  return platform::read_file(package_file(assets_folder, kPackageJson));
}

}  // namespace installer
