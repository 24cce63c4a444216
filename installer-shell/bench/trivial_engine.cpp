// The engine of the job benchmarks: does no file work, only the protocol.
// For "inspect" it writes a result and notes, just before it exits, the
// steady clock in "<game_root>/exit-time". For "install" it also writes
// five progress lines 150 ms apart, each carrying the steady clock at the
// moment of writing as its phase.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "text/unicode.h"

namespace {

namespace fs = std::filesystem;

fs::path utf8_path(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

long long now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void write_utf16(const fs::path& path, const std::string& text, bool mark) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (mark) out << "\xFF\xFE";
  out << installer::utf16le_bytes(installer::utf8_to_utf16(text));
}

}  // namespace

int main(int argc, char** argv) {
  fs::path job;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("/JOB=")) job = utf8_path(arg.substr(5));
  }
  std::ifstream in(job / "request.ini", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string request = installer::utf16_to_utf8_lossy(installer::utf16le_units(bytes.substr(2)));
  std::string operation, game_root;
  std::istringstream lines(request);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("operation=")) operation = line.substr(10);
    if (line.starts_with("game_root=")) game_root = line.substr(10);
  }
  if (operation == "install") {
    for (int i = 0; i < 5; ++i) {
      write_utf16(job / "progress.log", std::to_string(now_ns()) + "\t" + std::to_string(i) + "\t5\n", false);
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
  }
  write_utf16(job / "result.ini", "[result]\r\nstatus=success\r\ngame_root=" + game_root + "\r\n", true);
  std::ofstream(utf8_path(game_root) / "exit-time") << now_ns();
  return 0;
}
