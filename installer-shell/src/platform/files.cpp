#include "platform/files.h"

#include <algorithm>
#include <limits>
#include <system_error>

#include "platform/temp_files.h"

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

namespace {

TreeEntryKind tree_entry_kind(const std::filesystem::file_status& status) {
  if (std::filesystem::is_symlink(status)) return TreeEntryKind::link;
  if (std::filesystem::is_directory(status)) return TreeEntryKind::folder;
  if (std::filesystem::is_regular_file(status)) return TreeEntryKind::file;
  return TreeEntryKind::other;
}

}  // namespace

std::expected<std::vector<TreeEntry>, std::string> list_tree(const std::filesystem::path& folder) {
  std::error_code error;
  std::vector<TreeEntry> entries;
  std::filesystem::recursive_directory_iterator walk(folder, error);
  if (error) return std::unexpected(system_error_text(error.value()));
  for (; walk != std::filesystem::recursive_directory_iterator(); walk.increment(error)) {
    if (error) return std::unexpected(system_error_text(error.value()));
    const auto status = walk->symlink_status(error);
    if (error) return std::unexpected(system_error_text(error.value()));
    const std::u8string relative = walk->path().lexically_relative(folder).generic_u8string();
    std::string name(relative.begin(), relative.end());
    entries.push_back({std::move(name), tree_entry_kind(status)});
  }
  if (error) return std::unexpected(system_error_text(error.value()));
  std::sort(entries.begin(), entries.end(), [](const TreeEntry& a, const TreeEntry& b) { return a.name < b.name; });
  return entries;
}

// remove_all removes a link itself and never descends through one.
bool remove_folder_tree(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::remove_all(path, error);
  return !error && !std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}  // namespace installer::platform
