// Files read and written in pieces, for files too big to hold in memory:
// a regular file read at any offset, and a new file written from start to
// end. Errors come back as the system text.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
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
  // The same into `bytes`, filled whole.
  std::expected<void, std::string> read_into(std::uint64_t offset, std::span<char> bytes) const;

  struct Handle;
  const Handle& handle() const { return *handle_; }

 private:
  FileReader(std::unique_ptr<Handle> handle, std::uint64_t size);
  std::unique_ptr<Handle> handle_;
  std::uint64_t size_ = 0;
};

struct WriteError {
  std::string text;        // the system text
  bool disk_full = false;  // no room left on the disk (or over the account's quota)
};

// Who may do what with a new file (POSIX modes; Windows files take their
// folder's rights): its owner alone reads and writes it, and may run it;
// or, for a program others are to run, everyone may read and run it.
enum class NewFileAccess { owner_data, owner_program, shared_program };

// A file created new (never an existing file or a link in its place).
class NewFile {
 public:
  static std::expected<NewFile, WriteError> create(const std::filesystem::path& path, NewFileAccess access);
  NewFile(NewFile&&) noexcept;
  NewFile& operator=(NewFile&&) noexcept;
  ~NewFile();

  std::expected<void, WriteError> write(std::string_view bytes);
  // Appends `count` bytes of `source` from `offset`, inside the system
  // where it can (Linux: copy_file_range), so no byte passes through the
  // program. A source that ends first is an error.
  std::expected<void, WriteError> copy_from(const FileReader& source, std::uint64_t offset, std::uint64_t count);
  // Closes the file; write errors the system keeps until then come back here.
  std::expected<void, WriteError> close();

  struct Handle;

 private:
  explicit NewFile(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

}  // namespace installer::platform
