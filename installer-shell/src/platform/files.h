// Whole-file reads and writes and the system's error texts.
// Errors come back as the system text: "{message} (os error {code})".
//
// Every read takes regular files only: the file is opened so that a pipe or
// a device cannot block the open, and anything but a regular file (pipe,
// device, socket, folder) is refused with a system text before a byte is
// read. A path holding a NUL is refused too, never shortened.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace installer::platform {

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

// At most the first `count` bytes of the file (fewer when it is shorter).
std::expected<std::string, std::string> read_file_head(const std::filesystem::path& path, std::size_t count);

// Which file or folder a handle is on: equal identities are the same file,
// wherever it has been moved since.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file at `path` itself (a link there is not
// followed); nullopt when it is no regular file or cannot be opened.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

// A regular file held open, with the identity it had when opened. While it
// is held, Windows lets no one write, rename or delete it (it is opened
// without write or delete sharing, only to be read and run); POSIX has no
// such hold, and there the private folder it lies in keeps others out.
class HeldFile {
 public:
  static std::expected<HeldFile, std::string> open(const std::filesystem::path& path);
  HeldFile(HeldFile&&) noexcept;
  HeldFile& operator=(HeldFile&&) noexcept;
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  ~HeldFile();
  const FileIdentity& identity() const { return identity_; }

 private:
  HeldFile(std::intptr_t handle, FileIdentity identity);
  std::intptr_t handle_ = -1;
  FileIdentity identity_;
};

// A regular file as it was when opened.
struct FileState {
  FileIdentity identity;
  std::uint64_t size = 0;
  friend bool operator==(const FileState&, const FileState&) = default;
};

struct FileTail {
  FileState state;
  std::uint64_t start = 0;  // where `bytes` begin in the file
  std::string bytes;        // from `start` to the size in `state`
};

// Opens the regular file, asks `choose_start` where to begin from what the
// file is, and reads from there up to the size it had when opened (bytes
// appended meanwhile wait for the next read). A start beyond the size reads
// nothing; how much is taken into memory is the caller's choice of start.
std::expected<FileTail, std::string> read_file_tail(const std::filesystem::path& path,
                                                    const std::function<std::uint64_t(const FileState&)>& choose_start);

// Moves a file to `to`, replacing a file there.
std::expected<void, std::string> move_file(const std::filesystem::path& from, const std::filesystem::path& to);

// What a folder holds, walked to its depth by the platform's own handles:
// every entry's path relative to the folder ("/"-separated, UTF-8) and
// what it is itself (a link or junction is a link, never followed or gone
// into), in name order. A link in the folder's own place is refused.
enum class TreeEntryKind { folder, file, link, other };
struct TreeEntry {
  std::string name;
  TreeEntryKind kind = TreeEntryKind::other;
};
std::expected<std::vector<TreeEntry>, std::string> list_tree(const std::filesystem::path& folder);

// Creates or truncates the file and writes all bytes.
std::expected<void, std::string> write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace installer::platform
