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

// Sizes no real package reaches (its description is a few kilobytes, its
// banner well under a few megabytes), so that a damaged or hostile file
// cannot take the machine's memory.
inline constexpr std::size_t kMaxPackageJsonBytes = std::size_t{4} << 20;
inline constexpr std::size_t kMaxArtworkBytes = std::size_t{16} << 20;

inline constexpr std::string_view kPackageJsonTooLarge = "файл package.json больше 4 МБ";
inline constexpr std::string_view kArtworkTooLarge = "Файл art.webp больше 16 МБ";

// The bytes of "package.json", or the system text of the read failure, or
// kPackageJsonTooLarge.
std::expected<std::string, std::string> read_package_json(const std::string& assets_folder);

// The bytes of "art.webp", or the system text of the read failure, or
// kArtworkTooLarge.
std::expected<std::string, std::string> read_package_artwork(const std::string& assets_folder);

}  // namespace installer
