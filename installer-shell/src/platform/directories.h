// Folder listing, file metadata, final paths and environment variables.
// Paths are UTF-8 texts in the platform's own form.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace installer::platform {

// What a path's metadata says, links followed. `other` covers anything
// that is neither a directory nor a regular file (devices, sockets, ...).
enum class FileKind { directory, regular_file, other };

// nullopt when the metadata cannot be read (missing path, broken link,
// no access).
std::optional<FileKind> file_kind(std::string_view path);

struct DirectoryEntry {
  std::string name;  // the entry's file name; invalid sequences become U+FFFD
  std::string path;  // the folder's path joined with the entry's name
};

// The entries of a folder in the order the file system returns them,
// without "." and "..". nullopt when the folder cannot be listed.
std::optional<std::vector<DirectoryEntry>> list_directory(std::string_view folder);

// The final path of an existing file or folder, links resolved; nullopt
// when it cannot be resolved. On Windows in its plain form ("C:\Games\X")
// whenever that fits under MAX_PATH and means the same, else in the form
// with the \\?\ prefix, which every file call here takes at any length.
std::optional<std::string> final_path(std::string_view path);

// The value of an environment variable; nullopt when unset or unreadable.
std::optional<std::string> environment_variable(std::string_view name);

}  // namespace installer::platform
