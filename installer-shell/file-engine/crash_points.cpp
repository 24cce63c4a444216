// Crash points for the fault-injection tests: only the engine's test build
// (LUMETRA_ENGINE_CRASH_POINTS) reads LUMETRA_ENGINE_CRASH_AT and ends
// itself at that file operation, as a killed process would end.
#include <atomic>
#include <cstdlib>
#include <string>

#include "file_system.h"

namespace file_engine {

#if defined(LUMETRA_ENGINE_CRASH_POINTS)
namespace {

long long crash_limit() {
  const char* text = std::getenv("LUMETRA_ENGINE_CRASH_AT");
  if (text == nullptr) return 0;
  try {
    return std::stoll(text);
  } catch (...) {
    return 0;
  }
}

}  // namespace

void crash_point() {
  static const long long limit = crash_limit();
  static std::atomic<long long> count{0};
  if (limit > 0 && ++count == limit) std::_Exit(86);
}
#else
void crash_point() {}
#endif

}  // namespace file_engine
