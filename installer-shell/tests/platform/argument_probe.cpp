// A child for the process tests. Called as
//   argument_probe <record-file> <exit-code> <milliseconds> [arguments...]
// it waits the given time, writes every argument after the program (one per
// line, UTF-8) to the record file and exits with the code. With "gate" for
// the time it waits instead until "<record-file>.go" exists (a minute at
// most), so a test decides when it ends.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/helper_entry.h"

namespace {

int probe(const std::vector<std::string>& args) {
  if (args.size() < 4) return 99;
  const std::u8string record(args[1].begin(), args[1].end());
  if (args[3] == "gate") {
    const std::filesystem::path gate = std::filesystem::path(record + u8".go");
    for (int i = 0; i < 6000 && !std::filesystem::exists(gate); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(args[3])));
  }
  std::ofstream out(std::filesystem::path(record), std::ios::binary);
  for (std::size_t i = 1; i < args.size(); ++i) out << args[i] << '\n';
  out.close();
  return std::stoi(args[2]);
}

}  // namespace

int helper_main(const std::vector<std::string>& args) { return probe(args); }
