// The Windows program's entry. Before anything else the library search is
// narrowed to System32, so that no library dropped beside the program is
// loaded in its stead. Its arguments come from the process's UTF-16
// command line: one holding an unpaired surrogate ends the program with a
// failure status before any window exists.
#include <iostream>

#include "main/program.h"
#include "platform/library_search.h"
#include "platform/program_arguments.h"

// wWinMain's parameters (instance handles, command line, show state) are
// not needed: declared with plain types, so no system header is included.
extern "C" int __stdcall wWinMain(void* /*instance*/, void* /*previous*/, wchar_t* /*command_line*/, int /*show*/) {
  installer::platform::narrow_library_search();
  auto args = installer::platform::program_arguments();
  if (!args) {
    std::cerr << args.error() << std::endl;
    return 1;
  }
  return installer::run_program(*args);
}
