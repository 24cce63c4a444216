// The Linux program's entry: its arguments must be valid UTF-8.
#include <iostream>

#include "main/program.h"
#include "platform/program_arguments.h"

int main(int argc, char** argv) {
  auto args = installer::platform::program_arguments(argc, argv);
  if (!args) {
    std::cerr << args.error() << '\n';
    return 1;
  }
  return installer::run_program(*args);
}
