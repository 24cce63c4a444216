// Arguments are bytes on Linux; the shell takes them only as UTF-8.
#include "platform/program_arguments.h"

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

}  // namespace installer::platform
