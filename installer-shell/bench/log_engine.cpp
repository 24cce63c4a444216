// The engine of the large progress log benchmark: puts the file named by
// "<game_root>/progress-source" in place as its progress.log (a hard link,
// or a copy where links fail), writes a result and notes, just before it
// exits, the steady clock in "<game_root>/exit-time".
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "text/unicode.h"

namespace {

namespace fs = std::filesystem;

fs::path utf8_path(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  fs::path job;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("/JOB=")) job = utf8_path(arg.substr(5));
  }
  const std::string bytes = read_bytes(job / "request.ini");
  const std::string request = installer::utf16_to_utf8_lossy(installer::utf16le_units(bytes.substr(2)));
  std::string game_root;
  std::istringstream lines(request);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("game_root=")) game_root = line.substr(10);
  }
  const fs::path game = utf8_path(game_root);
  const fs::path source = utf8_path(read_bytes(game / "progress-source"));
  std::error_code error;
  fs::create_hard_link(source, job / "progress.log", error);
  if (error) fs::copy_file(source, job / "progress.log", error);
  if (error) return 2;
  std::ofstream(job / "result.ini", std::ios::binary)
      << "\xFF\xFE" << installer::utf16le_bytes(installer::utf8_to_utf16("[result]\r\nstatus=success\r\n"));
  std::ofstream(game / "exit-time") << std::chrono::duration_cast<std::chrono::nanoseconds>(
                                           std::chrono::steady_clock::now().time_since_epoch())
                                           .count();
  return 0;
}
