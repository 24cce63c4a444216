#include <windows.h>

#include <string>

#include "platform/files.h"
#include "platform/temp_files.h"
#include "platform/win32/win32_text.h"

namespace platform {
namespace {

// GetTempPath2W (Windows 11, newer Windows 10) is missing on older systems,
// on Wine 8 and in these machines' mingw-w64 headers, so it is declared
// here and looked up at run time.
using GetTempPathFunction = DWORD(WINAPI*)(DWORD, LPWSTR);

constexpr DWORD kLongestPath = 32768;

GetTempPathFunction temp_path_function() {
  if (HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll")) {
    if (const FARPROC found = ::GetProcAddress(kernel, "GetTempPath2W")) {
      // Through void(*)(), the one function type any function pointer
      // converts to without a warning.
      return reinterpret_cast<GetTempPathFunction>(reinterpret_cast<void (*)()>(found));
    }
  }
  return &::GetTempPathW;
}

}  // namespace

std::expected<std::filesystem::path, std::string> temporary_folder() {
  const GetTempPathFunction get_temp_path = temp_path_function();
  std::wstring buffer(kLongestPath, L'\0');
  const DWORD length = get_temp_path(static_cast<DWORD>(buffer.size()), buffer.data());
  if (length == 0 || length > buffer.size()) return std::unexpected(win32::last_error_text());
  buffer.resize(length);
  return std::filesystem::path(buffer);
}

std::expected<DirectoryCreation, std::string> create_directory(const std::filesystem::path& path) {
  if (::CreateDirectoryW(path.c_str(), nullptr)) return DirectoryCreation::created;
  const DWORD error = ::GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return DirectoryCreation::already_exists;
  return std::unexpected(system_error_text(static_cast<int>(error)));
}

std::expected<void, std::string> delete_file(const std::filesystem::path& path) {
  if (::DeleteFileW(path.c_str())) return {};
  const DWORD error = ::GetLastError();
  if (error == ERROR_ACCESS_DENIED) {
    // DeleteFileW refuses read-only files: clear the attribute and retry.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
      if (::DeleteFileW(path.c_str())) return {};
      return std::unexpected(win32::last_error_text());
    }
  }
  return std::unexpected(system_error_text(static_cast<int>(error)));
}

std::expected<void, std::string> remove_empty_directory(const std::filesystem::path& path) {
  if (::RemoveDirectoryW(path.c_str())) return {};
  return std::unexpected(win32::last_error_text());
}

}  // namespace platform
