// Running processes and starting a program that the shell does not own.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace installer::platform {

struct ProcessEntry {
  std::uint32_t id = 0;
  std::string executable_name;  // the image's file name, UTF-8
};

// Every running process (not one that has ended and waits to be collected)
// in the order the system lists them. Only the snapshot itself can fail:
// "{system message} (0x{HRESULT, 8 upper-case hex digits})". A failure
// while walking the list ends it with what was found.
std::expected<std::vector<ProcessEntry>, std::string> list_processes();

// The full path of a process's image, as the system reports it (not yet a
// final path). Nothing when the process is gone or cannot be queried.
std::optional<std::filesystem::path> process_image_path(std::uint32_t id);

// Starts `program` with `arguments` (usually none), `working_folder` as its
// current folder, the shell's environment and no creation flags, and lets
// go of it at once: the shell neither waits for it nor stops it. Errors are
// system texts.
std::expected<void, std::string> start_program(const std::filesystem::path& program,
                                               const std::filesystem::path& working_folder,
                                               std::span<const std::string> arguments = {});

// The first argument of a process's command line as the process keeps it
// (Linux: /proc/<id>/cmdline; a program run by Wine shows its Windows path
// there). Nothing on Windows, or when the process is gone.
std::optional<std::string> process_program_argument(std::uint32_t id);

// The whole command line of a process, one text per argument, the program
// first (Linux: /proc/<id>/cmdline). Nothing on Windows, or when the
// process is gone.
std::optional<std::vector<std::string>> process_command_line(std::uint32_t id);

// The HRESULT that carries a Win32 error code (HRESULT_FROM_WIN32), written
// as "0x" and eight upper-case hexadecimal digits: 5 gives "0x80070005".
std::string hresult_text(std::uint32_t win32_error);

}  // namespace installer::platform
