#include <string>

#include "text/unicode.h"
#include "platform/directories.h"
#include "platform/win32/win32_api.h"

namespace win32 {

struct FILETIME {
  DWORD low;
  DWORD high;
};

struct BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
  DWORD nFileIndexHigh;
  DWORD nFileIndexLow;
};

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  wchar_t cFileName[260];
  wchar_t cAlternateFileName[14];
};

constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;

extern "C" {
__declspec(dllimport) BOOL __stdcall GetFileInformationByHandle(HANDLE, BY_HANDLE_FILE_INFORMATION*);
__declspec(dllimport) HANDLE __stdcall FindFirstFileW(LPCWSTR, WIN32_FIND_DATAW*);
__declspec(dllimport) BOOL __stdcall FindNextFileW(HANDLE, WIN32_FIND_DATAW*);
__declspec(dllimport) BOOL __stdcall FindClose(HANDLE);
__declspec(dllimport) DWORD __stdcall GetFinalPathNameByHandleW(HANDLE, LPWSTR, DWORD, DWORD);
__declspec(dllimport) DWORD __stdcall GetEnvironmentVariableW(LPCWSTR, LPWSTR, DWORD);
__declspec(dllimport) void __stdcall SetLastError(DWORD);
}

}  // namespace win32

namespace platform {
namespace {

std::wstring wide(std::string_view utf8) {
  const std::u16string units = installer::utf8_to_utf16(utf8);
  return std::wstring(units.begin(), units.end());
}

std::string narrow(const wchar_t* text, std::size_t length) {
  return installer::utf16_to_utf8_lossy(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

// Opens a file or folder for metadata only; links are followed.
win32::Handle open_for_metadata(std::string_view path) {
  return win32::Handle(win32::CreateFileW(
      wide(path).c_str(), 0, win32::FILE_SHARE_READ | win32::FILE_SHARE_WRITE | win32::FILE_SHARE_DELETE, nullptr,
      win32::OPEN_EXISTING, win32::FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

class FindHandle {
 public:
  explicit FindHandle(win32::HANDLE h) : h_(h) {}
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  ~FindHandle() {
    if (*this) win32::FindClose(h_);
  }
  explicit operator bool() const { return h_ != win32::INVALID_HANDLE_VALUE && h_ != nullptr; }
  win32::HANDLE get() const { return h_; }

 private:
  win32::HANDLE h_;
};

bool ends_with_separator(std::string_view path) {
  return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

}  // namespace

std::optional<FileKind> file_kind(std::string_view path) {
  const win32::Handle file = open_for_metadata(path);
  if (!file) return std::nullopt;
  win32::BY_HANDLE_FILE_INFORMATION info{};
  if (!win32::GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
  if (info.dwFileAttributes & win32::FILE_ATTRIBUTE_DIRECTORY) return FileKind::directory;
  if (info.dwFileAttributes & win32::FILE_ATTRIBUTE_REPARSE_POINT) return FileKind::other;
  return FileKind::regular_file;
}

std::optional<std::vector<DirectoryEntry>> list_directory(std::string_view folder) {
  std::string prefix(folder);
  if (!ends_with_separator(prefix)) prefix += '\\';
  win32::WIN32_FIND_DATAW data{};
  FindHandle find(win32::FindFirstFileW(wide(prefix + "*").c_str(), &data));
  if (!find) return std::nullopt;
  std::vector<DirectoryEntry> entries;
  do {
    std::size_t length = 0;
    while (length < 260 && data.cFileName[length] != L'\0') ++length;
    const std::string name = narrow(data.cFileName, length);
    if (name == "." || name == "..") continue;
    entries.push_back({name, prefix + name});
  } while (win32::FindNextFileW(find.get(), &data));
  return entries;
}

std::optional<std::string> final_path(std::string_view path) {
  const win32::Handle file = open_for_metadata(path);
  if (!file) return std::nullopt;
  std::wstring buffer(512, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const win32::DWORD length =
        win32::GetFinalPathNameByHandleW(file.get(), buffer.data(), static_cast<win32::DWORD>(buffer.size()), 0);
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) return narrow(buffer.data(), length);
    buffer.assign(length + 1, L'\0');  // too small: `length` is the size needed
  }
  return std::nullopt;
}

std::optional<std::string> environment_variable(std::string_view name) {
  const std::wstring wide_name = wide(name);
  win32::SetLastError(0);
  const win32::DWORD needed = win32::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (needed == 0) {
    // 0 is also the answer for a variable set to the empty text.
    if (win32::GetLastError() == 0) return std::string();
    return std::nullopt;
  }
  std::wstring value(needed, L'\0');
  const win32::DWORD length = win32::GetEnvironmentVariableW(wide_name.c_str(), value.data(), needed);
  if (length == 0 || length >= needed) return std::nullopt;
  return narrow(value.data(), length);
}

}  // namespace platform
