/*
 * Trades small text files with whoever started the job: the request is decoded from UTF-16LE to
 * UTF-8 and split into fields, and progress and result go back the other way. Each write replaces
 * the whole file, so no state is kept between calls.
 */
#include "job_folder.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "text/unicode.h"

namespace file_engine {

// Going through char8_t makes the path read the bytes as UTF-8; a plain std::string would be taken
// in the narrow code page on Windows.
std::filesystem::path utf8_path(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string path_utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::optional<Request> read_request(const std::filesystem::path& job_folder) {
  std::ifstream in(job_folder / "request.ini", std::ios::binary);
  if (!in) return std::nullopt;
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Besides telling the encoding, this check ensures two bytes are there, so substr(2) below
  // cannot throw on an empty file.
  if (!bytes.starts_with("\xFF\xFE")) return std::nullopt;
  const std::string text = installer::utf16_to_utf8_lossy(installer::utf16le_units(bytes.substr(2)));
  Request request;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t equals = line.find('=');
    // Lines without "=", such as a section heading or a blank line, are passed over.
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    // Only the first "=" splits, so a value may hold more of them. Of a repeated key the last
    // value counts.
    const std::string value = line.substr(equals + 1);
    if (key == "operation") request.operation = value;
    if (key == "game_root") request.game_root = value;
    if (key == "gender") request.gender = value;
    if (key == "backup") request.backup = value == "1";
  }
  // Absent keys leave their fields empty and `backup` false; the caller has to check that what it
  // needs is there.
  return request;
}

namespace {

void write_utf16(const std::filesystem::path& path, const std::string& text, bool mark) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (mark) out << "\xFF\xFE";
  out << installer::utf16le_bytes(installer::utf8_to_utf16(text));
}

}  // namespace

void write_progress(const std::filesystem::path& job_folder, const std::string& phase, std::uint32_t completed,
                    std::uint32_t total) {
  write_utf16(job_folder / "progress.log",
              phase + "\t" + std::to_string(completed) + "\t" + std::to_string(total) + "\n", false);
}

void write_result(const std::filesystem::path& job_folder, const std::map<std::string, std::string>& keys) {
  std::string text = "[result]\r\n";
  // Keys come out in the map's sorted order. Values are written as they are, so a line break in
  // one would start a new line.
  for (const auto& [key, value] : keys) text += key + "=" + value + "\r\n";
  write_utf16(job_folder / "result.ini", text, true);
}

}  // namespace file_engine
