// Where the translation package's files are: named inside the assets folder
// ("--assets"); an empty assets folder means the current folder. Nothing is
// cached: every command that needs "package.json" reads it afresh.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace installer {

inline constexpr std::string_view kPackageJson = "package.json";
inline constexpr std::string_view kPackageArtwork = "art.webp";

// The path of a file of the package.
std::filesystem::path package_file(const std::string& assets_folder, std::string_view name);

// The bytes of "package.json", or the system text of the read failure.
std::expected<std::string, std::string> read_package_json(const std::string& assets_folder);

}  // namespace installer
