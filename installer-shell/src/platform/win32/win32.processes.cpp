#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/files.h"
#include "platform/processes.h"
#include "platform/win32/win32.handle.h"
#include "platform/win32/win32.text.h"

namespace installer::platform {

class ChildProcess::Native {
 public:
  Native(HANDLE process, HANDLE thread) : process_(process), thread_(thread) {}

  std::expected<std::optional<std::uint32_t>, std::string> poll(std::chrono::milliseconds limit) {
    // The wait tells a running child from an ended one; the exit code
    // alone cannot, since a child may end with the code STILL_ACTIVE.
    const auto milliseconds = static_cast<DWORD>(
        std::clamp<std::chrono::milliseconds::rep>(limit.count(), 0, std::chrono::milliseconds::rep{0x7FFFFFFF}));
    const DWORD state = ::WaitForSingleObject(process_.get(), milliseconds);
    if (state == WAIT_TIMEOUT) return std::nullopt;
    if (state != WAIT_OBJECT_0) return std::unexpected(last_error_text());
    DWORD code = 0;
    if (!::GetExitCodeProcess(process_.get(), &code)) return std::unexpected(last_error_text());
    return static_cast<std::uint32_t>(code);
  }

 private:
  KernelHandle process_;
  KernelHandle thread_;
};

ChildProcess::ChildProcess(std::unique_ptr<Native> native) : native_(std::move(native)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&&) noexcept = default;
ChildProcess::~ChildProcess() = default;

std::expected<std::optional<std::uint32_t>, std::string> ChildProcess::poll_exit_code() {
  return native_->poll(std::chrono::milliseconds(0));
}

std::expected<std::optional<std::uint32_t>, std::string> ChildProcess::wait_exit_code(std::chrono::milliseconds limit) {
  return native_->poll(limit);
}

std::expected<ChildProcess, std::string> start_hidden(const std::string& program,
                                                      std::span<const ProgramArgument> arguments) {
  const std::wstring application = wide(program);
  std::wstring command_line = wide(windows_command_line(program, arguments));

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &info)) {
    return std::unexpected(last_error_text());
  }
  return ChildProcess(std::make_unique<ChildProcess::Native>(info.hProcess, info.hThread));
}

std::uint32_t current_process_id() { return ::GetCurrentProcessId(); }

}  // namespace installer::platform
