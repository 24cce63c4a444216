#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <string>

#include "platform/files.h"
#include "platform/temp_files.h"
#include "platform/win32/win32.handle.h"
#include "platform/win32/win32.paths.h"
#include "platform/win32/win32.text.h"
#include "platform/win32/win32.tree_walk.h"

namespace installer::platform {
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
  if (length == 0 || length > buffer.size()) return std::unexpected(last_error_text());
  buffer.resize(length);
  return std::filesystem::path(buffer);
}

std::expected<DirectoryCreation, std::string> create_directory(const std::filesystem::path& path) {
  if (::CreateDirectoryW(call_path(path).c_str(), nullptr)) return DirectoryCreation::created;
  const DWORD error = ::GetLastError();
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return DirectoryCreation::already_exists;
  return std::unexpected(system_error_text(static_cast<int>(error)));
}

namespace {

// The account's own SID as text ("S-1-5-21-…").
std::expected<std::wstring, std::string> own_account_sid() {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return std::unexpected(last_error_text());
  const KernelHandle token(raw);
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
    return std::unexpected(last_error_text());
  }
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  LPWSTR text = nullptr;
  if (!::ConvertSidToStringSidW(user->User.Sid, &text)) return std::unexpected(last_error_text());
  std::wstring sid(text);
  ::LocalFree(text);
  return sid;
}

bool token_elevated() {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
  const KernelHandle token(raw);
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  if (!::GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size)) return false;
  return elevation.TokenIsElevated != 0;
}

}  // namespace

std::expected<DirectoryCreation, std::string> create_private_directory(const std::filesystem::path& path) {
  // A protected list (P: nothing inherited from the temporary folder):
  // full control for the account, or in an elevated run for the
  // administrators, and for the system; inherited by files and folders
  // made inside (OICI).
  std::wstring trustee = L"BA";
  if (!token_elevated()) {
    auto sid = own_account_sid();
    if (!sid) return std::unexpected(sid.error());
    trustee = *sid;
  }
  const std::wstring sddl = L"D:P(A;OICI;FA;;;" + trustee + L")(A;OICI;FA;;;SY)";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
    return std::unexpected(last_error_text());
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  const BOOL made = ::CreateDirectoryW(call_path(path).c_str(), &attributes);
  const DWORD error = ::GetLastError();
  ::LocalFree(descriptor);
  if (made) return DirectoryCreation::created;
  if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return DirectoryCreation::already_exists;
  return std::unexpected(system_error_text(static_cast<int>(error)));
}

std::expected<void, std::string> delete_file(const std::filesystem::path& path) {
  const std::wstring target = call_path(path);
  if (::DeleteFileW(target.c_str())) return {};
  const DWORD error = ::GetLastError();
  if (error == ERROR_ACCESS_DENIED) {
    // DeleteFileW refuses read-only files: clear the attribute and retry.
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        ::SetFileAttributesW(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
      if (::DeleteFileW(target.c_str())) return {};
      return std::unexpected(last_error_text());
    }
  }
  return std::unexpected(system_error_text(static_cast<int>(error)));
}

std::expected<void, std::string> remove_empty_directory(const std::filesystem::path& path) {
  if (::RemoveDirectoryW(call_path(path).c_str())) return {};
  return std::unexpected(last_error_text());
}

namespace {

// The entry itself: FILE_FLAG_OPEN_REPARSE_POINT opens a link or junction
// rather than what it points at, FILE_FLAG_BACKUP_SEMANTICS lets a folder
// be opened at all.
KernelHandle open_entry(const std::filesystem::path& path, DWORD access, DWORD share) {
  return KernelHandle(::CreateFileW(call_path(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

std::optional<FileIdentity> plain_folder_identity(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!::GetFileInformationByHandle(handle, &information)) return std::nullopt;
  const DWORD attributes = information.dwFileAttributes;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return std::nullopt;
  }
  return FileIdentity{information.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

bool is_plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

std::optional<FileIdentity> folder_identity(const std::filesystem::path& path) {
  const KernelHandle folder =
      open_entry(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (!folder) return std::nullopt;
  return plain_folder_identity(folder.get());
}

namespace {

// The token's user SID, as bytes a PSID may point into.
std::optional<std::string> token_user_sid() {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return std::nullopt;
  const KernelHandle token(raw);
  DWORD size = 0;
  ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return std::nullopt;
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  return std::string(static_cast<const char*>(user->User.Sid), ::GetLengthSid(user->User.Sid));
}

bool is_administrators(PSID sid) {
  BYTE administrators[SECURITY_MAX_SID_SIZE] = {};
  DWORD size = sizeof administrators;
  return ::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size) &&
         ::EqualSid(sid, administrators);
}

}  // namespace

// The owner of the entry itself (a link not followed): the account, or in
// an elevated run the administrators, which Windows makes the owner of
// what an elevated administrator creates.
bool owned_by_this_account(const std::filesystem::path& path) {
  const KernelHandle entry = open_entry(path, READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (!entry) return false;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (::GetSecurityInfo(entry.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  auto user = token_user_sid();
  std::string sid_bytes = user.value_or(std::string());
  const bool own = owner != nullptr &&
                   ((user && ::EqualSid(owner, sid_bytes.data())) || (token_elevated() && is_administrators(owner)));
  ::LocalFree(descriptor);
  return own;
}

bool remove_own_folder(const std::filesystem::path& folder, const FileIdentity& identity,
                       std::span<const std::string_view> names) {
  // Held without FILE_SHARE_DELETE, the folder cannot be renamed or
  // replaced while its entries are deleted by path, and it is removed
  // through this very handle.
  const KernelHandle handle = open_entry(folder, DELETE | FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE);
  if (!handle || plain_folder_identity(handle.get()) != identity) return false;
  // Each through the folder's handle, by the tree walk's rule: a link
  // under one of the names is deleted itself, never what it points at.
  for (std::string_view name : names) {
    if (is_plain_name(name)) (void)delete_entry_itself(handle.get(), wide(name));
  }
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return ::SetFileInformationByHandle(handle.get(), FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

}  // namespace installer::platform
