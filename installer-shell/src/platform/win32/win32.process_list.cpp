// Processes through a Toolhelp snapshot; image paths through
// QueryFullProcessImageNameW on a handle with limited query rights.
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/process_list.h"
#include "platform/processes.h"
#include "platform/shell_open.h"
#include "platform/win32/win32.desktop_shell.h"
#include "platform/win32/win32.handle.h"
#include "platform/win32/win32.text.h"

namespace installer::platform {
namespace {

// "{system message} (0x{HRESULT})": the message is the system text without
// its " (os error N)" tail.
std::string snapshot_error_text(DWORD code) {
  std::string message = system_error_text(static_cast<int>(code));
  if (const auto tail = message.rfind(" (os error "); tail != std::string::npos) message.resize(tail);
  return message + " (" + hresult_text(code) + ")";
}

std::string executable_name_of(const PROCESSENTRY32W& entry) {
  std::size_t length = 0;
  while (length < MAX_PATH && entry.szExeFile[length] != L'\0') ++length;
  return narrow(std::wstring_view(entry.szExeFile, length));
}

}  // namespace

std::expected<std::vector<ProcessEntry>, std::string> list_processes() {
  const KernelHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return std::unexpected(snapshot_error_text(::GetLastError()));
  std::vector<ProcessEntry> entries;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (bool more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
    entries.push_back({entry.th32ProcessID, executable_name_of(entry)});
  }
  return entries;
}

std::optional<std::filesystem::path> process_image_path(std::uint32_t id) {
  const KernelHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
  if (!process) return std::nullopt;
  std::wstring buffer(32768, L'\0');
  DWORD size = static_cast<DWORD>(buffer.size());
  if (!::QueryFullProcessImageNameW(process.get(), 0, buffer.data(), &size)) return std::nullopt;
  buffer.resize(size);
  return std::filesystem::path(buffer);
}

std::optional<std::string> process_program_argument(std::uint32_t) { return std::nullopt; }

std::optional<std::vector<std::string>> process_command_line(std::uint32_t) { return std::nullopt; }

std::expected<void, std::string> start_program(const std::filesystem::path& program,
                                               const std::filesystem::path& working_folder,
                                               std::span<const std::string> arguments) {
  // The program quoted (a Windows path cannot contain a quote), then the
  // arguments by the C runtime's rules.
  std::vector<ProgramArgument> quoted;
  for (const std::string& argument : arguments) quoted.push_back({argument});
  // An elevated shell starts the game as the player, through the
  // desktop's shell, never with its own administrator rights.
  // The desktop's shell answers before the program starts: what it would
  // refuse is refused here first, with the system's text.
  const DesktopRoute route = current_desktop_route();
  if (route == DesktopRoute::refused) return std::unexpected(std::string(kNoDesktopShell));
  if (route == DesktopRoute::through_desktop) {
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(program, ignored)) {
      return std::unexpected(system_error_text(ERROR_FILE_NOT_FOUND));
    }
    if (!std::filesystem::is_directory(working_folder, ignored)) {
      return std::unexpected(system_error_text(ERROR_DIRECTORY));
    }
    // The arguments alone: the line after its quoted (here empty) program.
    const std::wstring parameters =
        arguments.empty() ? std::wstring()
                          : wide(windows_command_line("", quoted).substr(std::string_view("\"\" ").size()));
    return open_as_desktop_user(program.wstring(), working_folder.wstring(), parameters);
  }
  std::wstring command_line =
      arguments.empty() ? L"\"" + program.wstring() + L"\"" : wide(windows_command_line(path_text(program), quoted));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        working_folder.c_str(), &startup, &started)) {
    return std::unexpected(last_error_text());
  }
  // Released at once: the shell neither waits for the program nor stops it.
  const KernelHandle thread(started.hThread);
  const KernelHandle process(started.hProcess);
  return {};
}

}  // namespace installer::platform
