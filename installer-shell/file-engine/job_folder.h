// The engine's side of the job folder: request.ini in, progress.log and
// result.ini out, all UTF-16LE.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace file_engine {

std::filesystem::path utf8_path(const std::string& text);
std::string path_utf8(const std::filesystem::path& path);

struct Request {
  std::string operation;
  std::string game_root;
  std::string gender;
  bool backup = false;
};

// Reads request.ini (FF FE, key=value lines); nullopt when unreadable.
std::optional<Request> read_request(const std::filesystem::path& job_folder);

// Rewrites progress.log with one line "phase TAB completed TAB total LF".
void write_progress(const std::filesystem::path& job_folder, const std::string& phase, std::uint32_t completed,
                    std::uint32_t total);

// Writes result.ini: FF FE, "[result]" and the keys, CR LF line ends.
void write_result(const std::filesystem::path& job_folder, const std::map<std::string, std::string>& keys);

}  // namespace file_engine
