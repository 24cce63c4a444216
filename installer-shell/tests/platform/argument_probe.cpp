// A child for the process tests. Called as
//   argument_probe <record-file> <exit-code> <milliseconds> [arguments...]
// it waits the given time, writes every argument after the program (one per
// line, UTF-8) to the record file and exits with the code. With "gate" for
// the time it waits instead until "<record-file>.go" exists (a minute at
// most), so a test decides when it ends. With "gate-pid" it first writes
// its process id to "<record-file>.pid"; with "tree" it first starts
// itself again as "<record-file>.child 0 gate-pid", a grandchild of the
// test that lives until its own gate opens.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/processes.h"
#include "support/helper_entry.h"

namespace {

int probe(const std::vector<std::string>& args) {
  if (args.size() < 4) return 99;
  const std::u8string record(args[1].begin(), args[1].end());
  if (args[3] == "tree") {
    const installer::platform::ProgramArgument child[] = {{args[1] + ".child"}, {"0"}, {"gate-pid"}};
    if (!installer::platform::start_hidden(args[0], child)) return 98;
  }
  if (args[3] == "gate-pid") {
    std::ofstream(std::filesystem::path(record + u8".pid"), std::ios::binary)
        << installer::platform::current_process_id();
  }
  if (args[3] == "gate" || args[3] == "tree" || args[3] == "gate-pid") {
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
