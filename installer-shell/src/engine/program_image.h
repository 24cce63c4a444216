// What a Windows program's own file says about the rights it starts with:
// the execution level its manifest resource asks for, and whether Windows'
// installer detection would ask for administrator rights by its name.
// Pure functions over the file's bytes, so tests and fuzzers feed them
// directly; anything that is not a well-formed program image yields nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace installer {

struct ProgramImage {
  bool is_32_bit = false;  // a PE32 image (installer detection looks at these only)
  // The manifest resource's text, when the image carries one.
  std::optional<std::string> manifest;
};

// The image read from the start of the program's file; nothing for bytes
// that are not a PE image (a Linux program, a damaged or cut file).
std::optional<ProgramImage> read_program_image(std::string_view bytes);

// Whether the headers at the start of a program's file (its first 4 KiB
// hold them) describe a 32-bit image: true for PE32, false for PE32+;
// nothing for bytes that are not a PE image's headers.
std::optional<bool> is_32_bit_image(std::string_view head);

// The same of the file at `path`: nothing when it cannot be read.
inline constexpr std::size_t kImageHeadBytes = 4096;
std::optional<bool> is_32_bit_program(const std::string& path);

// The `level` of the manifest's requestedExecutionLevel element
// ("asInvoker", "highestAvailable", "requireAdministrator"), when it has one.
std::optional<std::string> manifest_execution_level(std::string_view manifest);

// Windows' installer detection by name: a file name (without folders)
// holding "install", "setup", "update" or "patch" in any letter case.
bool has_installer_name(std::string_view file_name);

// Whether Windows starts the program only with administrator rights: its
// manifest requires them, or it is a 32-bit program without an execution
// level whose name the installer detection picks out. "highestAvailable"
// asks only on an administrator's account and starts as it is on any
// other, which only the start itself tells (ERROR_ELEVATION_REQUIRED).
bool program_asks_for_administrator(const ProgramImage& image, std::string_view file_name);

}  // namespace installer
