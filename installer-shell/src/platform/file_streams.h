// Files read and written in pieces, for files too big to hold in memory:
// a regular file read at any offset, and a new file written from start to
// end. Errors come back as the system text.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace installer::platform {

// An open regular file (anything else is refused as read_file refuses it).
class FileReader {
 public:
  static std::expected<FileReader, std::string> open(const std::filesystem::path& path);
  FileReader(FileReader&&) noexcept;
  FileReader& operator=(FileReader&&) noexcept;
  ~FileReader();

  std::uint64_t size() const { return size_; }
  // Exactly `count` bytes from `offset`; an error when the file ends first.
  std::expected<std::string, std::string> read_at(std::uint64_t offset, std::size_t count) const;

  struct Handle;

 private:
  FileReader(std::unique_ptr<Handle> handle, std::uint64_t size);
  std::unique_ptr<Handle> handle_;
  std::uint64_t size_ = 0;
};

struct WriteError {
  std::string text;        // the system text
  bool disk_full = false;  // no room left on the disk (or over the account's quota)
};

// A file created new (never an existing file or a link in its place),
// readable and writable by its owner only, and runnable by them when
// `executable` (POSIX; Windows files take their folder's rights).
class NewFile {
 public:
  static std::expected<NewFile, WriteError> create(const std::filesystem::path& path, bool executable);
  NewFile(NewFile&&) noexcept;
  NewFile& operator=(NewFile&&) noexcept;
  ~NewFile();

  std::expected<void, WriteError> write(std::string_view bytes);
  // Closes the file; write errors the system keeps until then come back here.
  std::expected<void, WriteError> close();

  struct Handle;

 private:
  explicit NewFile(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

}  // namespace installer::platform
