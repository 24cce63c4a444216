#include <algorithm>
#include <string>

#include "text/unicode.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "platform/win32/win32_api.h"
#include "platform/win32/win32_process_api.h"

namespace win32 {
namespace {

constexpr DWORD CREATE_NO_WINDOW = 0x08000000;
constexpr DWORD STARTF_USESTDHANDLES = 0x00000100;
constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 0x102;

}  // namespace

extern "C" {
__declspec(dllimport) DWORD __stdcall WaitForSingleObject(HANDLE, DWORD);
__declspec(dllimport) BOOL __stdcall GetExitCodeProcess(HANDLE, DWORD*);
__declspec(dllimport) DWORD __stdcall GetCurrentProcessId();
__declspec(dllimport) HANDLE __stdcall GetStdHandle(DWORD);
}

}  // namespace win32

namespace platform {
namespace {

std::string last_error_text() { return system_error_text(static_cast<int>(win32::GetLastError())); }

std::wstring wide(std::string_view utf8) {
  const std::u16string units = installer::utf8_to_utf16(utf8);
  return std::wstring(units.begin(), units.end());
}

}  // namespace

class ChildProcess::Native {
 public:
  Native(win32::HANDLE process, win32::HANDLE thread) : process_(process), thread_(thread) {}

  std::expected<std::optional<std::uint32_t>, std::string> poll(std::chrono::milliseconds limit) {
    // The wait tells a running child from an ended one; the exit code
    // alone cannot, since a child may end with the code STILL_ACTIVE.
    const auto milliseconds = static_cast<win32::DWORD>(std::clamp<std::chrono::milliseconds::rep>(
        limit.count(), 0, std::chrono::milliseconds::rep{0x7FFFFFFF}));
    const win32::DWORD state = win32::WaitForSingleObject(process_.get(), milliseconds);
    if (state == win32::WAIT_TIMEOUT) return std::nullopt;
    if (state != win32::WAIT_OBJECT_0) return std::unexpected(last_error_text());
    win32::DWORD code = 0;
    if (!win32::GetExitCodeProcess(process_.get(), &code)) return std::unexpected(last_error_text());
    return static_cast<std::uint32_t>(code);
  }

 private:
  win32::Handle process_;
  win32::Handle thread_;
};

ChildProcess::ChildProcess(std::unique_ptr<Native> native) : native_(std::move(native)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&&) noexcept = default;
ChildProcess::~ChildProcess() = default;

std::expected<std::optional<std::uint32_t>, std::string> ChildProcess::poll_exit_code() {
  return native_->poll(std::chrono::milliseconds(0));
}

std::expected<std::optional<std::uint32_t>, std::string> ChildProcess::wait_exit_code(
    std::chrono::milliseconds limit) {
  return native_->poll(limit);
}

std::expected<ChildProcess, std::string> start_hidden(const std::string& program,
                                                      std::span<const ProgramArgument> arguments) {
  const std::wstring application = wide(program);
  std::wstring command_line = wide(windows_command_line(program, arguments));

  win32::STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = win32::STARTF_USESTDHANDLES;
  startup.hStdInput = win32::GetStdHandle(win32::STD_INPUT_HANDLE);
  startup.hStdOutput = win32::GetStdHandle(win32::STD_OUTPUT_HANDLE);
  startup.hStdError = win32::GetStdHandle(win32::STD_ERROR_HANDLE);
  win32::PROCESS_INFORMATION info{};
  if (!win32::CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, 1,
                             win32::CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info)) {
    return std::unexpected(last_error_text());
  }
  return ChildProcess(std::make_unique<ChildProcess::Native>(info.hProcess, info.hThread));
}

std::uint32_t current_process_id() { return win32::GetCurrentProcessId(); }

}  // namespace platform
