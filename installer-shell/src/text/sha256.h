// SHA-256 (FIPS 180-4), fed in pieces, and the list of a translation's
// files with their SHA-256 that a package may carry
// ("translation/files.sha256", the lines `sha256sum` writes).
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace installer {

class Sha256 {
 public:
  Sha256();
  void update(std::string_view bytes);
  // The digest as 64 lower-case hexadecimal digits; the hash is spent.
  std::string hex();

 private:
  void block(const unsigned char* data);

  std::array<std::uint32_t, 8> state_{};
  std::array<unsigned char, 64> pending_{};
  std::size_t pending_size_ = 0;
  std::uint64_t length_ = 0;
};

std::string sha256_hex(std::string_view bytes);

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
