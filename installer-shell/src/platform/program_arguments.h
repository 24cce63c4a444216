// The program's command line as the shell reads it.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace installer::platform {

// The program's arguments as UTF-8 texts, program path included; an error
// when one is not valid Unicode.
std::expected<std::vector<std::string>, std::string> program_arguments(int argc, char** argv);

// Windows only (the entry receives no argv there): the arguments of the
// process's own UTF-16 command line; one holding an unpaired surrogate
// fails with "invalid utf-16: lone surrogate found".
std::expected<std::vector<std::string>, std::string> program_arguments();

// The full path of the running program's own file (Linux: /proc/self/exe;
// Windows: the module's file name), or the system text.
std::expected<std::filesystem::path, std::string> own_program_file();

}  // namespace installer::platform
