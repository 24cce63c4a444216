#include "platform/files.h"

#include <limits>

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

}  // namespace installer::platform
