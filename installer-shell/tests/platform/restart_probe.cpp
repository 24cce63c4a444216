// A program that restarts itself through the elevation prompt once.
// Called as restart_probe <record-file> [arguments...]: the first run
// (no "<record-file>.first" yet) writes that file, restarts itself with
// platform::restart_elevated and adds the outcome ("started" or the error
// text) to it; the restarted run, seeing the file, writes its arguments
// (one per line, UTF-8), its current folder and whether it is elevated to
// the record file.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/elevation.h"
#include "platform/files.h"
#include "support/helper_entry.h"

namespace fs = std::filesystem;

int helper_main(const std::vector<std::string>& args) {
  if (args.size() < 2) return 99;
  const fs::path record = installer::platform::to_path(args[1]);
  fs::path first = record;
  first += ".first";
  if (!fs::exists(first)) {
    std::ofstream(first, std::ios::binary) << "first\n";
    const auto restarted = installer::platform::restart_elevated();
    std::ofstream(first, std::ios::binary | std::ios::app)
        << (restarted ? std::string("started") : restarted.error()) << '\n';
    return restarted ? 0 : 1;
  }
  std::ofstream out(record, std::ios::binary);
  for (std::size_t i = 1; i < args.size(); ++i) out << args[i] << '\n';
  out << installer::platform::path_text(fs::current_path()) << '\n';
  out << (installer::platform::process_elevated() ? "elevated" : "not elevated") << '\n';
  return 0;
}
