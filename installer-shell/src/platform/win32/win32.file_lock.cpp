#include <windows.h>

#include "platform/files.h"
#include "platform/win32/win32.file_lock.h"
#include "platform/win32/win32.paths.h"
#include "platform/win32/win32.text.h"

namespace installer::platform {

FileLock::FileLock(std::unique_ptr<Native> native) : native_(std::move(native)) {}
FileLock::FileLock(FileLock&&) noexcept = default;
FileLock& FileLock::operator=(FileLock&&) noexcept = default;
FileLock::~FileLock() = default;

// The file was opened to be deleted with its last handle, whoever holds it.
void FileLock::remove() { native_.reset(); }

std::expected<std::optional<FileLock>, std::string> try_lock_file(const std::filesystem::path& path) {
  // Share mode 0 is the lock; FILE_FLAG_OPEN_REPARSE_POINT opens a link
  // planted in the lock's place itself, never what it points at. The file
  // is deleted once the last handle of this open file is closed, the
  // engine's copy included.
  KernelHandle file(
      ::CreateFileW(call_path(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  if (!file) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return std::nullopt;
    return std::unexpected(system_error_text(static_cast<int>(error)));
  }
  return FileLock(std::make_unique<FileLock::Native>(std::move(file)));
}

}  // namespace installer::platform
