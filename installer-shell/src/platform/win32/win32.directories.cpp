/*
 * Answers questions about paths, folders and environment variables through the wide Win32 calls,
 * taking and returning narrow text. A path's kind and final name come from a handle opened for
 * metadata, a listing from a find handle. Paths pass through call_path before each call that takes
 * one. Failure is an empty optional without a reason.
 */
#include <windows.h>

#include <string>

#include "platform/directories.h"
#include "platform/win32/win32.file_kind.h"
#include "platform/win32/win32.handle.h"
#include "platform/win32/win32.paths.h"
#include "platform/win32/win32.text.h"

namespace installer::platform {
namespace {

// Opens a file or folder for metadata only; links are followed.
// Wide C strings end at a NUL: a path holding one names nothing.
KernelHandle open_for_metadata(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return KernelHandle();
  // Access 0 asks for neither reading nor writing, so a file in use can still be queried.
  // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS.
  return KernelHandle(::CreateFileW(call_path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

bool ends_with_separator(std::string_view path) { return !path.empty() && (path.back() == '\\' || path.back() == '/'); }

}  // namespace

bool is_link_reparse_tag(DWORD tag) { return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT; }

FileKind file_kind_of(DWORD attributes, DWORD reparse_tag) {
  // Tested before the directory bit, because a junction carries both. Reparse points with other
  // tags fall through and count as ordinary folders or files.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && is_link_reparse_tag(reparse_tag)) return FileKind::other;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileKind::directory;
  return FileKind::regular_file;
}

std::optional<FileKind> file_kind(std::string_view path) {
  const KernelHandle file = open_for_metadata(path);
  if (!file) return std::nullopt;
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (::GetFileInformationByHandleEx(file.get(), FileAttributeTagInfo, &info, sizeof info)) {
    return file_kind_of(info.FileAttributes, info.ReparseTag);
  }
  // Without the tag (some network file systems): no reparse point is a link.
  BY_HANDLE_FILE_INFORMATION basic{};
  if (!::GetFileInformationByHandle(file.get(), &basic)) return std::nullopt;
  return file_kind_of(basic.dwFileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT), 0);
}

std::optional<std::vector<DirectoryEntry>> list_directory(std::string_view folder) {
  if (folder.find('\0') != std::string_view::npos) return std::nullopt;
  std::string prefix(folder);
  if (!ends_with_separator(prefix)) prefix += '\\';
  WIN32_FIND_DATAW data{};
  const FindHandle find(::FindFirstFileW(call_path(std::string_view(prefix + "*")).c_str(), &data));
  if (!find) return std::nullopt;
  std::vector<DirectoryEntry> entries;
  do {
    std::size_t length = 0;
    while (length < MAX_PATH && data.cFileName[length] != L'\0') ++length;
    const std::string name = narrow(std::wstring_view(data.cFileName, length));
    if (name == "." || name == "..") continue;
    entries.push_back({name, prefix + name});
  } while (::FindNextFileW(find.get(), &data));
  return entries;
}

// The name is asked of the opened file itself, so links in the path are resolved and a path that
// does not exist has no answer.
std::optional<std::string> final_path(std::string_view path) {
  const KernelHandle file = open_for_metadata(path);
  if (!file) return std::nullopt;
  std::wstring buffer(512, L'\0');
  // The second attempt uses the size the first one reported. A path needing 700 characters with
  // its NUL first returns 700, then fits the buffer of 701 and returns 699.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length = ::GetFinalPathNameByHandleW(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), 0);
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) return shown_path(std::wstring_view(buffer.data(), length));
    buffer.assign(length + 1, L'\0');  // too small: `length` is the size needed
  }
  return std::nullopt;
}

std::optional<std::string> environment_variable(std::string_view name) {
  const std::wstring wide_name = wide(name);
  ::SetLastError(0);
  const DWORD needed = ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (needed == 0) {
    // 0 is also the answer for a variable set to the empty text.
    if (::GetLastError() == 0) return std::string();
    return std::nullopt;
  }
  std::wstring value(needed, L'\0');
  // The first call's size counts the NUL and this length does not: a value of three characters
  // gives 4, then 3. A length of needed or more means the value grew between the calls.
  const DWORD length = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), needed);
  if (length == 0 || length >= needed) return std::nullopt;
  return narrow(std::wstring_view(value.data(), length));
}

}  // namespace installer::platform
