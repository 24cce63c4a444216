// Folders, file kinds and the environment through POSIX calls.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "platform/directories.h"
#include "platform/linux/linux.directory_stream.h"
#include "text/unicode.h"

namespace installer::platform {
namespace {

// File names are bytes on Linux; invalid UTF-8 becomes U+FFFD for display
// and comparison, while the entry's path keeps the real bytes.
std::string name_text(std::string_view bytes) {
  if (installer::is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Longest valid sequence starting here, else one replacement character.
    std::size_t length = 0;
    for (std::size_t n = 4; n >= 1; --n) {
      if (i + n <= bytes.size() && installer::is_valid_utf8(bytes.substr(i, n))) {
        length = n;
        break;
      }
    }
    if (length == 0) {
      installer::append_utf8(out, 0xFFFD);
    } else {
      out.append(bytes.substr(i, length));
      i += length - 1;
    }
  }
  return out;
}

}  // namespace

// The system takes C strings: a path holding a NUL would be cut short, so
// it names nothing.
bool holds_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

std::optional<FileKind> file_kind(std::string_view path) {
  if (holds_nul(path)) return std::nullopt;
  struct stat info {};
  if (::stat(std::string(path).c_str(), &info) != 0) return std::nullopt;
  if (S_ISDIR(info.st_mode)) return FileKind::directory;
  if (S_ISREG(info.st_mode)) return FileKind::regular_file;
  return FileKind::other;
}

std::optional<std::vector<DirectoryEntry>> list_directory(std::string_view folder) {
  if (holds_nul(folder)) return std::nullopt;
  const std::string folder_text(folder);
  const DirectoryStream dir(::opendir(folder_text.c_str()));
  if (!dir) return std::nullopt;
  std::vector<DirectoryEntry> entries;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = folder_text;
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    entries.push_back({name_text(name), std::move(path)});
  }
  return entries;
}

std::optional<std::string> final_path(std::string_view path) {
  if (holds_nul(path)) return std::nullopt;
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(std::string(path).c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

std::optional<std::string> environment_variable(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace installer::platform
