// The report streams on POSIX: the program's own standard output and error.
#include "platform/console.h"

#include <cstdio>

namespace installer::platform {

// The standard streams of a Linux program already reach its terminal.
struct ReportStreams::State {};

ReportStreams::ReportStreams() = default;
ReportStreams::~ReportStreams() = default;

void ReportStreams::output(std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fflush(stdout);
}

void ReportStreams::error(std::string_view utf8) {
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  std::fflush(stderr);
}

}  // namespace installer::platform
