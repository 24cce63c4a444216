// A program that restarts itself through the elevation prompt once.
// Called as restart_probe <record-file> <how> [arguments...]: the first run
// (no "<record-file>.first" yet) writes that file, restarts itself with
// platform::restart_elevated on its own arguments and adds the outcome
// ("started" or the error text) to it, then writes "<record-file>.release".
// The restarted run, seeing the first file, writes its arguments (one per
// line, UTF-8), its current folder and whether it is elevated to the
// record file and then, as <how> says: "window" shows the program's window
// and waits for the release file; "end" ends at once; "silent" waits for
// the release file without a window. A restarted run that waits gives up
// after two minutes.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/elevation.h"
#include "platform/files.h"
#include "support/helper_entry.h"

#ifdef _WIN32
#include "platform/win32/win32.window.h"
#endif

namespace fs = std::filesystem;

namespace {

void wait_for(const fs::path& file) {
  for (int i = 0; i < 1200 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

}  // namespace

int helper_main(const std::vector<std::string>& args) {
  if (args.size() < 3) return 99;
  const fs::path record = installer::platform::to_path(args[1]);
  const std::string how = args[2];
  fs::path first = record;
  first += ".first";
  fs::path release = record;
  release += ".release";
  if (!fs::exists(first)) {
    std::ofstream(first, std::ios::binary) << "first\n";
    const std::vector<std::string> arguments(args.begin() + 1, args.end());
    const auto limit = how == "silent" ? std::chrono::seconds(2) : installer::platform::kElevatedWindowLimit;
    const auto restarted = installer::platform::restart_elevated(arguments, limit);
    std::ofstream(first, std::ios::binary | std::ios::app)
        << (restarted ? std::string("started") : restarted.error()) << '\n';
    std::ofstream(release, std::ios::binary) << "go\n";
    return restarted ? 0 : 1;
  }
  {
    std::ofstream out(record, std::ios::binary);
    for (std::size_t i = 1; i < args.size(); ++i) out << args[i] << '\n';
    out << installer::platform::path_text(fs::current_path()) << '\n';
    out << (installer::platform::process_elevated() ? "elevated" : "not elevated") << '\n';
  }
  if (how == "end") return 0;
#ifdef _WIN32
  if (how == "window") {
    auto window = installer::platform::Win32Window::create("Русификатор", {320, 200}, {});
    if (!window || !(*window)->show()) return 2;
    // The window must be seen: its messages are served until the release.
    for (int i = 0; i < 1200 && !fs::exists(release); ++i) {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
  }
#endif
  wait_for(release);
  return 0;
}
