// The translation author's check of a package folder ("--check-package"):
// reads "package.json", "art.webp" and the removal worker as the shell and
// the page read them, and lists every problem at once, in file order, each
// with its place, what is wrong and what the player would see. It changes
// no file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/json.h"

namespace installer {

inline constexpr std::string_view kRemovalWorkerFile = "worker-uninstall.exe";

// The banner's box on the page (CSS pixels, full layout); the picture is
// contained in it, so another shape leaves empty bands.
inline constexpr int kBannerWidth = 826;
inline constexpr int kBannerHeight = 306;
// How far the picture's width-to-height ratio may stray from the box's
// before the bands show (in percent).
inline constexpr int kBannerShapeTolerancePercent = 2;

struct PackageFinding {
  std::string file;                 // "package.json", "art.webp", "worker-uninstall.exe"
  std::string pointer;              // JSON pointer inside package.json; empty for the whole file
  std::optional<std::size_t> line;  // JSON syntax errors only
  std::optional<std::size_t> column;
  std::string problem;  // what is wrong
  std::string effect;   // what the player sees because of it
  friend bool operator==(const PackageFinding&, const PackageFinding&) = default;
};

// The findings of "package.json" given as bytes, in the order of the file.
std::vector<PackageFinding> check_package_json(std::string_view bytes);

// The findings of "art.webp" given as bytes.
std::vector<PackageFinding> check_banner(std::string_view bytes);

// The pixel size a WebP file's first image chunk (VP8, VP8L or VP8X) gives;
// nullopt when the bytes are not such a file.
struct PictureSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PictureSize&, const PictureSize&) = default;
};
std::optional<PictureSize> webp_size(std::string_view bytes);

struct PackageCheck {
  bool readable = false;  // the folder could be listed
  std::string error;      // why not, when it could not
  std::vector<PackageFinding> findings;
};

// The whole folder: "package.json", then "art.webp", then the removal
// worker, which a package needs unless `mode` is "uninstall".
PackageCheck check_package_folder(const std::string& folder, std::string_view mode);

// 0 clean, 1 with findings, 2 when the folder could not be read.
int package_check_status(const PackageCheck& check);

// The report for a person (one finding per entry, place first) and the
// same as one JSON document.
std::string package_check_text(const std::string& folder, const PackageCheck& check);
Json package_check_json(const std::string& folder, const PackageCheck& check);

}  // namespace installer
