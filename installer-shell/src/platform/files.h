// Whole-file reads and writes and the system's error texts.
// Errors come back as the system text: "{message} (os error {code})".
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// UTF-8 text <-> native path (wide on Windows).
std::filesystem::path to_path(std::string_view utf8);
std::string path_text(const std::filesystem::path& path);

// The system's message for an OS error code, followed by " (os error N)".
std::string system_error_text(int code);

// The whole file as bytes, or the system text of the failure.
std::expected<std::string, std::string> read_file(const std::filesystem::path& path);

// The whole file when it holds at most `limit` bytes; nullopt for a bigger
// file, of which no more than `limit` bytes and one read's worth are taken
// into memory.
std::expected<std::optional<std::string>, std::string> read_file_at_most(const std::filesystem::path& path,
                                                                         std::size_t limit);

// Creates or truncates the file and writes all bytes.
std::expected<void, std::string> write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace platform
