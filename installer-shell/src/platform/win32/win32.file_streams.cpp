/*
 * Reads a disk file at offsets the caller names and writes new files in pieces of at most 1 MiB.
 * FileReader::open settles what may be read and takes the size while other writers are shut out;
 * read_at and copy_from both go through read_into, which fills the whole buffer or fails. NewFile
 * takes its bytes through write, straight from the caller or from a reader by way of copy_from.
 * Write failures carry a flag that tells a full disk from other errors, and close reports what
 * closing itself answers.
 */
#include <windows.h>

#include <algorithm>

#include "platform/file_streams.h"
#include "platform/files.h"
#include "platform/win32/win32.handle.h"
#include "platform/win32/win32.paths.h"
#include "platform/win32/win32.text.h"

namespace installer::platform {

struct FileReader::Handle {
  KernelHandle file;
};

FileReader::FileReader(std::unique_ptr<Handle> handle, std::uint64_t size) : handle_(std::move(handle)), size_(size) {}
FileReader::FileReader(FileReader&&) noexcept = default;
FileReader& FileReader::operator=(FileReader&&) noexcept = default;
FileReader::~FileReader() = default;

std::expected<FileReader, std::string> FileReader::open(const std::filesystem::path& path) {
  // CreateFileW stops at the first null character, so a path such as "a\0b" would open "a", a
  // different file.
  if (path.native().find(L'\0') != std::wstring::npos) return std::unexpected(system_error_text(ERROR_INVALID_NAME));
  // Others may read it meanwhile (the system maps a running program), not
  // write it.
  KernelHandle file(::CreateFileW(call_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::unexpected(last_error_text());
  // A path can also name a console or a pipe, which has no offsets to read at.
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) return std::unexpected(system_error_text(ERROR_INVALID_FUNCTION));
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(file.get(), &information)) return std::unexpected(last_error_text());
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return std::unexpected(system_error_text(ERROR_ACCESS_DENIED));
  }
  // The size arrives as two 32-bit halves: high 1 and low 5 make 4294967301.
  const std::uint64_t size = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32U) | information.nFileSizeLow;
  return FileReader(std::make_unique<Handle>(Handle{std::move(file)}), size);
}

std::expected<std::string, std::string> FileReader::read_at(std::uint64_t offset, std::size_t count) const {
  std::string bytes(count, '\0');
  // A short read is an error in read_into, so the zero fill of `bytes` never passes for file
  // content.
  if (auto read = read_into(offset, bytes); !read) return std::unexpected(read.error());
  return bytes;
}

std::expected<void, std::string> FileReader::read_into(std::uint64_t offset, std::span<char> bytes) const {
  std::size_t got = 0;
  while (got < bytes.size()) {
    // The offset travels with the call and not through the handle's file pointer, so a read does
    // not depend on where an earlier one ended. The handle was opened without
    // FILE_FLAG_OVERLAPPED, so ReadFile still returns only when the read is done.
    OVERLAPPED at{};
    const std::uint64_t position = offset + got;
    at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFU);
    at.OffsetHigh = static_cast<DWORD>(position >> 32U);
    DWORD read = 0;
    const auto piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - got, 1U << 20U));
    if (!::ReadFile(handle_->file.get(), bytes.data() + got, piece, &read, &at)) {
      // A read that starts at the end of the file fails with this code when an offset is passed;
      // the zero-byte success below gives the same answer.
      if (::GetLastError() == ERROR_HANDLE_EOF) return std::unexpected(system_error_text(ERROR_HANDLE_EOF));
      return std::unexpected(last_error_text());
    }
    if (read == 0) return std::unexpected(system_error_text(ERROR_HANDLE_EOF));
    got += read;
  }
  return {};
}

namespace {

// The second member is true just for the two codes Windows has for a full disk.
WriteError write_error(DWORD code) {
  return {system_error_text(static_cast<int>(code)), code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL};
}

}  // namespace

struct NewFile::Handle {
  KernelHandle file;
};

NewFile::NewFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
NewFile::NewFile(NewFile&&) noexcept = default;
NewFile& NewFile::operator=(NewFile&&) noexcept = default;
NewFile::~NewFile() = default;

std::expected<NewFile, WriteError> NewFile::create(const std::filesystem::path& path, NewFileAccess /*access*/) {
  // CREATE_NEW: an existing file, or a link in its place, fails.
  KernelHandle file(
      ::CreateFileW(call_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::unexpected(write_error(::GetLastError()));
  return NewFile(std::make_unique<Handle>(Handle{std::move(file)}));
}

std::expected<void, WriteError> NewFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const auto piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1U << 20U));
    if (!::WriteFile(handle_->file.get(), bytes.data(), piece, &written, nullptr)) {
      return std::unexpected(write_error(::GetLastError()));
    }
    // WriteFile may take less than it was offered; the next round goes on after what was taken.
    bytes.remove_prefix(written);
  }
  return {};
}

std::expected<void, WriteError> NewFile::copy_from(const FileReader& source, std::uint64_t offset,
                                                   std::uint64_t count) {
  // Sized to the smaller of the request and 1 MiB: 2.5 MiB are copied as 1, 1 and 0.5 MiB, and a
  // count of 0 allocates nothing and skips the loop.
  std::string buffer(static_cast<std::size_t>(std::min<std::uint64_t>(count, 1U << 20U)), '\0');
  while (count > 0) {
    const std::span<char> piece(buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(count, buffer.size())));
    // Trouble on the reading side is never a full disk, hence false. Pieces already written stay
    // in the new file.
    if (auto read = source.read_into(offset, piece); !read) return std::unexpected(WriteError{read.error(), false});
    if (auto written = write({piece.data(), piece.size()}); !written) return written;
    offset += piece.size();
    count -= piece.size();
  }
  return {};
}

std::expected<void, WriteError> NewFile::close() {
  // A second close finds no handle and succeeds.
  if (!handle_->file) return {};
  // The handle is released first, so the destructor does not close it again even when CloseHandle
  // fails. Calling it here keeps its result, which KernelHandle's own close drops.
  if (!::CloseHandle(handle_->file.release())) return std::unexpected(write_error(::GetLastError()));
  return {};
}

}  // namespace installer::platform
