// Processes through a Toolhelp snapshot; image paths through
// QueryFullProcessImageNameW on a handle with limited query rights.
#include <string>

#include "text/unicode.h"
#include "platform/files.h"
#include "platform/process_list.h"
#include "platform/win32/win32_api.h"
#include "platform/win32/win32_process_api.h"

namespace win32 {
namespace {

using LONG = std::int32_t;
using ULONG_PTR = std::uintptr_t;

constexpr DWORD TH32CS_SNAPPROCESS = 0x2;
constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;
constexpr DWORD MAX_PATH = 260;

struct PROCESSENTRY32W {
  DWORD dwSize;
  DWORD cntUsage;
  DWORD th32ProcessID;
  ULONG_PTR th32DefaultHeapID;
  DWORD th32ModuleID;
  DWORD cntThreads;
  DWORD th32ParentProcessID;
  LONG pcPriClassBase;
  DWORD dwFlags;
  wchar_t szExeFile[MAX_PATH];
};

}  // namespace

extern "C" {
__declspec(dllimport) HANDLE __stdcall CreateToolhelp32Snapshot(DWORD, DWORD);
__declspec(dllimport) BOOL __stdcall Process32FirstW(HANDLE, PROCESSENTRY32W*);
__declspec(dllimport) BOOL __stdcall Process32NextW(HANDLE, PROCESSENTRY32W*);
__declspec(dllimport) HANDLE __stdcall OpenProcess(DWORD, BOOL, DWORD);
__declspec(dllimport) BOOL __stdcall QueryFullProcessImageNameW(HANDLE, DWORD, LPWSTR, DWORD*);
}

}  // namespace win32

namespace platform {
namespace {

// "{system message} (0x{HRESULT})": the message is the system text without
// its " (os error N)" tail.
std::string snapshot_error_text(win32::DWORD code) {
  std::string message = system_error_text(static_cast<int>(code));
  if (const auto tail = message.rfind(" (os error "); tail != std::string::npos) message.resize(tail);
  return message + " (" + hresult_text(code) + ")";
}

std::string executable_name_of(const win32::PROCESSENTRY32W& entry) {
  std::u16string_view name(reinterpret_cast<const char16_t*>(entry.szExeFile));
  name = name.substr(0, std::min<std::size_t>(name.find(u'\0'), win32::MAX_PATH));
  return installer::utf16_to_utf8_lossy(name);
}

}  // namespace

std::expected<std::vector<ProcessEntry>, std::string> list_processes() {
  const win32::Handle snapshot(win32::CreateToolhelp32Snapshot(win32::TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return std::unexpected(snapshot_error_text(win32::GetLastError()));
  std::vector<ProcessEntry> entries;
  win32::PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (bool more = win32::Process32FirstW(snapshot.get(), &entry); more;
       more = win32::Process32NextW(snapshot.get(), &entry)) {
    entries.push_back({entry.th32ProcessID, executable_name_of(entry)});
  }
  return entries;
}

std::optional<std::filesystem::path> process_image_path(std::uint32_t id) {
  const win32::Handle process(win32::OpenProcess(win32::PROCESS_QUERY_LIMITED_INFORMATION, 0, id));
  if (!process) return std::nullopt;
  std::wstring buffer(32768, L'\0');
  win32::DWORD size = static_cast<win32::DWORD>(buffer.size());
  if (!win32::QueryFullProcessImageNameW(process.get(), 0, buffer.data(), &size)) return std::nullopt;
  buffer.resize(size);
  return std::filesystem::path(buffer);
}

std::expected<void, std::string> start_program(const std::filesystem::path& program,
                                               const std::filesystem::path& working_folder) {
  // The command line holds only the program itself, quoted; a Windows path
  // cannot contain a quote.
  std::wstring command_line = L"\"" + program.wstring() + L"\"";
  win32::STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  win32::PROCESS_INFORMATION started{};
  if (!win32::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, 0, 0, nullptr,
                             working_folder.c_str(), &startup, &started)) {
    return std::unexpected(system_error_text(static_cast<int>(win32::GetLastError())));
  }
  // Released at once: the shell neither waits for the program nor stops it.
  const win32::Handle thread(started.hThread);
  const win32::Handle process(started.hProcess);
  return {};
}

}  // namespace platform
