// The scripted engine of the job tests and the benchmarks. It reads
// request.ini from the job folder (named by "/JOB="), then runs the script
// "engine-script.txt" of the game folder, one command per line:
//   write <progress|result> <utf16|utf16bom|utf8|bytes> <text>
//   append <progress|result> <utf16|utf16bom|utf8|bytes> <text>
//   succeed                   (the result of success: status=success and
//                              game_root from the request)
//   place <progress|result> <source>
//                             (the file <source> in the file's place: a hard
//                              link, or a copy where links fail; status 2
//                              when neither works)
//   clock <name>              (the steady clock in nanoseconds to <name> in
//                              the game folder)
//   sleep <milliseconds>
//   wait-file <name>          (until the file appears in the game folder;
//                              gives up after a minute)
//   record-arguments          (argv after the program to engine-arguments.txt
//                              in the game folder, one per line)
//   fill <progress|result> <bytes>
//                             (FF FE, then "a" in UTF-16LE up to that size)
//   fifo <progress|result>    (a named pipe in the file's place; POSIX only)
//   link <progress|result> <target>
//                             (a link to target in the file's place)
//   move-job <name>           (renames the job folder to "<folder>-moved" and
//                              puts a link to <name> of the game folder in
//                              its place; where links cannot be made, as
//                              under Wine, a copy of that folder instead)
//   crash                     (std::abort)
//   exit <code>
// Text escapes: \t \n \r \\ and \xHH (a byte in "bytes", a character
// otherwise), \uHHHH (one UTF-16 code unit, lone surrogates included) and
// \c (the steady clock in nanoseconds at the moment of writing).
// Without a script it succeeds, as "succeed" does.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/helper_entry.h"
#include "text/unicode.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;

fs::path utf8_path(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void put_bytes(const fs::path& path, const std::string& bytes, bool append) {
  std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  out << bytes;
}

std::string request_value(const std::string& request_text, const std::string& key) {
  std::istringstream in(request_text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with(key + "=")) return line.substr(key.size() + 1);
  }
  return {};
}

std::string clock_text() {
  return std::to_string(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

int hex(const std::string& text, std::size_t at, std::size_t digits) {
  return std::stoi(text.substr(at, digits), nullptr, 16);
}

// Escapes to code units (UTF-16 forms) or bytes.
std::u16string unescape_units(const std::string& text) {
  std::u16string units;
  std::string plain;
  auto flush = [&] {
    units += installer::utf8_to_utf16(plain);
    plain.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      plain += text[i];
      continue;
    }
    const char kind = text[++i];
    if (kind == 't')
      plain += '\t';
    else if (kind == 'n')
      plain += '\n';
    else if (kind == 'r')
      plain += '\r';
    else if (kind == '\\')
      plain += '\\';
    else if (kind == 'c')
      plain += clock_text();
    else if (kind == 'x') {
      flush();
      units += static_cast<char16_t>(hex(text, i + 1, 2));
      i += 2;
    } else if (kind == 'u') {
      flush();
      units += static_cast<char16_t>(hex(text, i + 1, 4));
      i += 4;
    }
  }
  flush();
  return units;
}

std::string unescape_bytes(const std::string& text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      bytes += text[i];
      continue;
    }
    const char kind = text[++i];
    if (kind == 't')
      bytes += '\t';
    else if (kind == 'n')
      bytes += '\n';
    else if (kind == 'r')
      bytes += '\r';
    else if (kind == '\\')
      bytes += '\\';
    else if (kind == 'c')
      bytes += clock_text();
    else if (kind == 'x') {
      bytes += static_cast<char>(hex(text, i + 1, 2));
      i += 2;
    }
  }
  return bytes;
}

std::string encode(const std::string& encoding, const std::string& text) {
  if (encoding == "bytes") return unescape_bytes(text);
  const std::u16string units = unescape_units(text);
  if (encoding == "utf8") return installer::utf16_to_utf8_lossy(units);
  const std::string bytes = installer::utf16le_bytes(units);
  return encoding == "utf16bom" ? "\xFF\xFE" + bytes : bytes;
}

int run(const std::vector<std::string>& args) {
  fs::path job;
  for (const std::string& arg : args) {
    if (arg.starts_with("/JOB=")) job = utf8_path(arg.substr(5));
  }
  if (job.empty()) return 90;
  const std::string request_bytes = read_bytes(job / "request.ini");
  const std::string request = installer::utf16_to_utf8_lossy(
      installer::utf16le_units(std::string_view(request_bytes).substr(request_bytes.size() >= 2 ? 2 : 0)));
  const fs::path game = utf8_path(request_value(request, "game_root"));
  const auto target = [&](const std::string& name) { return job / (name == "result" ? "result.ini" : "progress.log"); };

  const auto succeed = [&] {
    put_bytes(job / "result.ini",
              encode("utf16bom", "[result]\nstatus=success\ngame_root=" + request_value(request, "game_root") + "\n"),
              false);
  };

  std::ifstream script(game / "engine-script.txt", std::ios::binary);
  if (!script) {
    succeed();
    return 0;
  }
  for (std::string line; std::getline(script, line);) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "write" || command == "append") {
      std::string file, encoding;
      words >> file >> encoding;
      std::string text;
      std::getline(words, text);
      if (!text.empty() && text.front() == ' ') text.erase(0, 1);
      put_bytes(target(file), encode(encoding, text), command == "append");
    } else if (command == "succeed") {
      succeed();
    } else if (command == "place") {
      std::string file, source;
      words >> file;
      std::getline(words, source);
      if (!source.empty() && source.front() == ' ') source.erase(0, 1);
      std::error_code error;
      fs::create_hard_link(utf8_path(source), target(file), error);
      if (error) fs::copy_file(utf8_path(source), target(file), error);
      if (error) return 2;
    } else if (command == "clock") {
      std::string name;
      words >> name;
      put_bytes(game / utf8_path(name), clock_text(), false);
    } else if (command == "sleep") {
      int ms = 0;
      words >> ms;
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    } else if (command == "wait-file") {
      std::string name;
      words >> name;
      for (int i = 0; i < 6000 && !fs::exists(game / name); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    } else if (command == "record-arguments") {
      std::string record;
      for (std::size_t i = 1; i < args.size(); ++i) record += args[i] + "\n";
      put_bytes(game / "engine-arguments.txt", record, false);
    } else if (command == "fill") {
      std::string file;
      std::size_t size = 0;
      words >> file >> size;
      std::string bytes = "\xFF\xFE";
      while (bytes.size() + 2 <= size) bytes += std::string("a\0", 2);
      put_bytes(target(file), bytes, false);
    } else if (command == "fifo") {
      std::string file;
      words >> file;
#ifndef _WIN32
      ::mkfifo(target(file).c_str(), 0600);
#endif
    } else if (command == "link") {
      std::string file, link_target;
      words >> file >> link_target;
      std::error_code ignored;
      fs::create_symlink(utf8_path(link_target), target(file), ignored);
    } else if (command == "move-job") {
      std::string name;
      words >> name;
      fs::path moved = job;
      moved += "-moved";
      std::error_code ignored;
      fs::rename(job, moved, ignored);
      fs::create_directory_symlink(game / utf8_path(name), job, ignored);
      if (ignored) fs::copy(game / utf8_path(name), job, ignored);
      job = moved;
    } else if (command == "crash") {
      std::abort();
    } else if (command == "exit") {
      int code = 0;
      words >> code;
      return code;
    }
  }
  return 0;
}

}  // namespace

int helper_main(const std::vector<std::string>& args) { return run(args); }
