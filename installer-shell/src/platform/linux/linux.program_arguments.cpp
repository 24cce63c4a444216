// Arguments are bytes in POSIX's argv on Linux; the shell takes them only as UTF-8.
#include "platform/program_arguments.h"

#include <cerrno>
#include <system_error>

#include "platform/files.h"

#include "text/unicode.h"

namespace installer::platform {

std::expected<std::vector<std::string>, std::string> program_arguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    std::string argument(argv[i]);
    if (!installer::is_valid_utf8(argument)) {
      return std::unexpected("argument " + std::to_string(i) + " is not valid Unicode");
    }
    args.push_back(std::move(argument));
  }
  return args;
}

std::expected<std::filesystem::path, std::string> own_program_file() {
  std::error_code error;
  auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(system_error_text(error.value()));
  return program;
}

}  // namespace installer::platform
