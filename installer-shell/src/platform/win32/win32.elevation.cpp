/*
 * Reports how this process is elevated, restarts the program elevated, and tells whether the
 * process's user may change a file or folder and whether a folder is on the network.
 * restart_elevated builds one command line, starts the copy with the "runas" verb and polls until
 * it shows a window, ends or runs out of time. The change checks read a security descriptor and
 * put it to AccessCheck with an impersonation copy of the process token, so nothing is written to
 * find out. They return errors as texts, while the elevation queries answer false when the token
 * cannot be read.
 */
#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/elevation.h"
#include "platform/processes.h"
#include "platform/win32/win32.elevation_prompt.h"
#include "platform/win32/win32.folder_security.h"
#include "platform/win32/win32.handle.h"
#include "platform/win32/win32.paths.h"
#include "platform/win32/win32.text.h"
#include "platform/win32/win32.window.h"

namespace installer::platform {
namespace {

// COM for this thread for the length of one call, as ShellExecuteExW asks.
class ApartmentScope {
 public:
  ApartmentScope() : result_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ApartmentScope(const ApartmentScope&) = delete;
  ApartmentScope& operator=(const ApartmentScope&) = delete;
  ~ApartmentScope() {
    // S_FALSE, for COM already set up in this mode, is a success and needs its own CoUninitialize.
    // RPC_E_CHANGED_MODE is a failure and must not be balanced, or the thread's earlier setup
    // would be undone.
    if (SUCCEEDED(result_)) ::CoUninitialize();
  }

 private:
  HRESULT result_;
};

std::wstring own_program() {
  std::wstring buffer(32768, L'\0');
  const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  // A failed call gives length 0 and so an empty text, which restart_elevated reports as an error.
  buffer.resize(length);
  return buffer;
}

// Whether the token grants every right of `rights` on the security
// descriptor, the generic rights mapped as for files.
std::expected<bool, std::string> token_grants(HANDLE token, PSECURITY_DESCRIPTOR security, DWORD rights) {
  // AccessCheck does not accept generic rights in the mask, so they are mapped to file rights
  // before it is called.
  GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
  ::MapGenericMask(&rights, &mapping);
  PRIVILEGE_SET privileges{};
  DWORD privileges_size = sizeof privileges;
  DWORD granted = 0;
  BOOL allowed = FALSE;
  // The return value tells whether the check could run, allowed what it found: a denial is a false
  // result, not an error.
  if (!::AccessCheck(security, token, rights, &mapping, &privileges, &privileges_size, &granted, &allowed)) {
    return std::unexpected(last_error_text());
  }
  return allowed != FALSE;
}

}  // namespace

bool elevation_available() { return true; }

bool process_elevated() {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
  const KernelHandle token(raw);
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  if (!::GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size)) return false;
  return elevation.TokenIsElevated != 0;
}

HWND own_shown_window() {
  struct Search {
    DWORD process = ::GetCurrentProcessId();
    HWND found = nullptr;
  } search;
  ::EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* wanted = reinterpret_cast<Search*>(data);
        DWORD process = 0;
        ::GetWindowThreadProcessId(window, &process);
        // Returning TRUE moves on to the next window. Owned windows, such as dialogs, are passed
        // over so that a top-level window of the program itself is found.
        if (process != wanted->process || !::IsWindowVisible(window) || ::GetWindow(window, GW_OWNER) != nullptr) {
          return TRUE;
        }
        wanted->found = window;
        // Stops at the first match. EnumWindows then returns FALSE too, so its result says nothing
        // about failure here.
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

SHELLEXECUTEINFOW elevation_request(const std::wstring& program, const std::wstring& parameters,
                                    const std::wstring& folder, HWND owner) {
  // SEE_MASK_NOCLOSEPROCESS hands back a process handle that the caller must close.
  // SEE_MASK_NOASYNC completes the start before the call returns, which matters because
  // restart_elevated closes its apartment right after. SEE_MASK_FLAG_NO_UI leaves error messages
  // to the caller.
  SHELLEXECUTEINFOW start{};
  start.cbSize = sizeof start;
  // No second zone check: the player's start already passed the first,
  // and a second SmartScreen warning would name the same file.
  start.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOZONECHECKS;
  start.hwnd = owner;
  start.lpVerb = L"runas";
  start.lpFile = program.c_str();
  start.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
  start.lpDirectory = folder.empty() ? nullptr : folder.c_str();
  start.nShow = SW_SHOWNORMAL;
  return start;
}

// Tells whether elevating would mean signing in as someone else, as for a standard account. True
// needs a token of the default type, no elevation and no membership in the Administrators group; a
// query that fails gives false.
bool elevation_as_other_account() {
  HANDLE raw = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
  const KernelHandle token(raw);
  TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
  DWORD size = 0;
  if (!::GetTokenInformation(token.get(), TokenElevationType, &type, sizeof type, &size)) return false;
  // An administrator's filtered token (limited) elevates as itself; an
  // elevated one needs nothing. A default token that is not elevated
  // belongs to a standard account, or to an administrator with the prompt
  // off, who is elevated already.
  if (type != TokenElevationTypeDefault || process_elevated()) return false;
  SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  // Names the built-in Administrators group by its SID, since the group's display name differs
  // between Windows languages. The SID must be released with FreeSid, after the membership check
  // has used it.
  if (!::AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  &administrators)) {
    return false;
  }
  BOOL member = FALSE;
  // A null token means the calling thread's own identity. Keeping the call's result in asked stops
  // a failed check from passing for a non-member.
  const BOOL asked = ::CheckTokenMembership(nullptr, administrators, &member);
  ::FreeSid(administrators);
  return asked && !member;
}

namespace {

// A shown window of the program (its window class) belonging to `process`.
bool shows_program_window(DWORD process) {
  struct Search {
    DWORD process;
    bool found = false;
  } search{process};
  ::EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* wanted = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        if (owner != wanted->process || !::IsWindowVisible(window)) return TRUE;
        wchar_t name[64] = {};
        // The class test keeps other windows of that process, such as a message box, from counting
        // as the program having come up.
        if (::GetClassNameW(window, name, 64) == 0 || std::wstring_view(name) != kWindowClass) return TRUE;
        wanted->found = true;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

// Blocks until the outcome is known. Success means the new copy shows its window, or that the
// start gave no process to watch; refusal, an early end and the time limit each have their own
// fixed text.
std::expected<void, std::string> restart_elevated(std::span<const std::string> arguments,
                                                  std::chrono::milliseconds limit) {
  const std::wstring program = own_program();
  if (program.empty()) return std::unexpected(last_error_text());
  // The arguments as the new copy's command line reads them.
  std::vector<ProgramArgument> listed;
  listed.reserve(arguments.size());
  for (const std::string& argument : arguments) listed.push_back({argument});
  // ShellExecuteExW takes the program and its parameters apart, so "x" only fills the program's
  // place in the line and is not what gets started.
  const std::string line = windows_command_line("x", listed);
  // parameters keeps its own copy, as the temporary wide text lasts only to the end of this
  // statement.
  const std::wstring parameters(command_line_parameters(std::wstring_view(wide(line))));
  // In the program's own folder: the current one may be a mapped drive
  // the new copy, another token, cannot see. Every path it is handed is
  // full.
  const std::wstring folder = std::filesystem::path(program).parent_path().native();
  KernelHandle started;
  {
    // The block closes COM again before the wait below, which holds this thread without handling
    // messages.
    const ApartmentScope apartment;
    SHELLEXECUTEINFOW start = elevation_request(program, parameters, folder, own_shown_window());
    if (!::ShellExecuteExW(&start)) {
      if (::GetLastError() == ERROR_CANCELLED) return std::unexpected(std::string(kElevationRefused));
      return std::unexpected(last_error_text());
    }
    started = KernelHandle(start.hProcess);
  }
  if (!started) return {};  // handed to a process that was already running
  const DWORD process = ::GetProcessId(started.get());
  // Counted from here, so the time the player spends at the prompt does not use up the limit.
  const auto give_up = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Looked at before the first wait, so even a limit of 0 gives the copy one look.
    if (shows_program_window(process)) return {};
    // The wait is also the pause between looks: a copy that ends is noticed at once, a running one
    // costs 100 ms. A limit of 1000 ms allows about ten looks.
    if (::WaitForSingleObject(started.get(), 100) == WAIT_OBJECT_0) {
      return std::unexpected(std::string(kElevatedCopyEnded));
    }
    if (std::chrono::steady_clock::now() >= give_up) return std::unexpected(std::string(kElevatedCopyNoWindow));
  }
}

// AccessCheck works only with an impersonation token, so the process's primary token is duplicated
// as one. The caller owns the returned handle and must close it; the callers here wrap it in a
// KernelHandle.
std::expected<HANDLE, std::string> process_impersonation_token() {
  HANDLE process_token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &process_token)) {
    return std::unexpected(last_error_text());
  }
  const KernelHandle owned(process_token);
  HANDLE impersonation = nullptr;
  if (!::DuplicateToken(process_token, SecurityImpersonation, &impersonation)) {
    return std::unexpected(last_error_text());
  }
  return impersonation;
}

// True when the token may add files and folders and also remove, by either of two rights. A token
// with the adding rights and DELETE but not FILE_DELETE_CHILD fails the first pass and succeeds in
// the second.
std::expected<bool, std::string> security_allows_changes(PSECURITY_DESCRIPTOR security, HANDLE token) {
  // FILE_ADD_FILE and FILE_WRITE_DATA are the same bit, named once for folders and once for files.
  constexpr DWORD kAdd = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_WRITE_DATA;
  for (const DWORD removal : {DWORD{FILE_DELETE_CHILD}, DWORD{DELETE}}) {
    const auto granted = token_grants(token, security, kAdd | removal);
    if (!granted) return std::unexpected(granted.error());
    if (*granted) return true;
  }
  return false;
}

namespace {

// A file's or folder's owner, group and access list.
std::expected<std::vector<unsigned char>, std::string> read_security(const std::filesystem::path& path) {
  // The owner and group are read along with the access list because AccessCheck fails on a
  // descriptor without them.
  constexpr SECURITY_INFORMATION kParts =
      OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  // Past MAX_PATH only the \\?\ form reaches it.
  const std::wstring call = call_path(path);
  // The first call is expected to fail and only reports the size; a size still 0 is the real
  // error.
  DWORD size = 0;
  ::GetFileSecurityW(call.c_str(), kParts, nullptr, 0, &size);
  if (size == 0) return std::unexpected(last_error_text());
  // The descriptor arrives self-relative, with offsets in place of pointers, so it stays valid in
  // this one block of bytes when the vector is moved.
  std::vector<unsigned char> security(size);
  if (!::GetFileSecurityW(call.c_str(), kParts, security.data(), size, &size)) {
    return std::unexpected(last_error_text());
  }
  return security;
}

}  // namespace

std::expected<bool, std::string> folder_allows_changes(const std::filesystem::path& folder) {
  auto security = read_security(folder);
  if (!security) return std::unexpected(security.error());
  const auto token = process_impersonation_token();
  if (!token) return std::unexpected(token.error());
  const KernelHandle owned(*token);
  return security_allows_changes(security->data(), owned.get());
}

// A file counts as changeable when it can be both written and removed. Removal may come from
// DELETE on the file or from FILE_DELETE_CHILD on its folder, whose descriptor is read only when
// the file itself does not grant DELETE.
std::expected<bool, std::string> file_allows_changes(const std::filesystem::path& file) {
  auto security = read_security(file);
  if (!security) return std::unexpected(security.error());
  const auto token = process_impersonation_token();
  if (!token) return std::unexpected(token.error());
  const KernelHandle owned(*token);
  auto* descriptor = security->data();
  const auto writes = token_grants(owned.get(), descriptor, FILE_WRITE_DATA | FILE_APPEND_DATA);
  if (!writes) return std::unexpected(writes.error());
  if (!*writes) return false;
  const auto deletes = token_grants(owned.get(), descriptor, DELETE);
  if (!deletes) return std::unexpected(deletes.error());
  if (*deletes) return true;
  // Or the folder may delete its entries.
  auto parent = read_security(file.parent_path());
  if (!parent) return std::unexpected(parent.error());
  return token_grants(owned.get(), parent->data(), FILE_DELETE_CHILD);
}

// Judges by the path's form first and asks Windows only about a drive letter. \\server\share is
// true from its prefix alone, while \\?\z:\Games becomes \\?\Z:\GAMES, loses four characters and
// is decided by the type of Z:\.
bool folder_on_network(const std::filesystem::path& folder) {
  // Separators as backslashes and ASCII letters in upper case, for the prefixes.
  const auto normal = [](std::wstring text) {
    for (wchar_t& c : text) {
      if (c == L'/') c = L'\\';
      if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    return text;
  };
  std::wstring text = normal(folder.wstring());
  const bool rooted = text.starts_with(L'\\') || (text.size() >= 2 && text[1] == L':');
  if (!rooted) {
    // A relative path lies on the current folder's drive.
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(folder, error);
    if (!error) text = normal(full.wstring());
  }
  const std::wstring_view path(text);
  if (path.starts_with(L"\\\\?\\UNC\\")) return true;
  std::wstring_view drive = path;
  if (path.starts_with(L"\\\\?\\") || path.starts_with(L"\\\\.\\")) {
    drive.remove_prefix(4);
  } else if (path.starts_with(L"\\\\")) {
    return true;
  }
  if (drive.size() < 2 || drive[1] != L':') return false;
  // GetDriveTypeW wants a root folder with its trailing backslash; a mapped network drive answers
  // DRIVE_REMOTE.
  const std::wstring root{drive[0], L':', L'\\'};
  return ::GetDriveTypeW(root.c_str()) == DRIVE_REMOTE;
}

}  // namespace installer::platform
