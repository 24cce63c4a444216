/*
 * Converts the arguments before helper_main runs and makes its return value the exit code; outside
 * Windows their bytes pass unchanged.
 */
#include "support/helper_entry.h"

#ifdef _WIN32
#include "text/unicode.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    args.push_back(installer::utf16_to_utf8_lossy(reinterpret_cast<const char16_t*>(argv[i])));
  }
  return helper_main(args);
}
#else
int main(int argc, char** argv) { return helper_main(std::vector<std::string>(argv, argv + argc)); }
#endif
