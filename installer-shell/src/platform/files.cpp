#include "platform/files.h"

#include <limits>
#include <system_error>

namespace installer::platform {

std::filesystem::path to_path(std::string_view utf8) { return {std::u8string(utf8.begin(), utf8.end())}; }

std::string path_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

// Over each backend's read_file_at_most, with no limit.
std::expected<std::string, std::string> read_file(const std::filesystem::path& path) {
  auto bytes = read_file_at_most(path, std::numeric_limits<std::size_t>::max());
  if (!bytes) return std::unexpected(bytes.error());
  // Without a limit the bytes are always there.
  return std::move(*bytes).value_or(std::string());
}

std::expected<void, std::string> move_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  std::filesystem::rename(from, to, error);
  if (error) return std::unexpected(system_error_text(error.value()));
  return {};
}

}  // namespace installer::platform
