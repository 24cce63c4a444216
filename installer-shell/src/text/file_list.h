// The list of a translation's files with their SHA-256 that a package may
// carry ("translation/files.sha256", the lines `sha256sum` writes).
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace installer {

// One line of the list: the digest (lower case) and the path below
// "translation/" with "/" separators, for example "common/data/ui.txt".
struct ListedFile {
  std::string sha256;
  std::string path;
  friend bool operator==(const ListedFile&, const ListedFile&) = default;
};

// The lines "<64 hex digits><two spaces, or a space and *><path>", LF or
// CR LF; blank lines are skipped. A path must be relative, below the
// list's folder (no "..", "." or empty part, no "\"), and listed once. The
// error names the line: "строка 3: …".
std::expected<std::vector<ListedFile>, std::string> parse_file_list(std::string_view text);

}  // namespace installer
