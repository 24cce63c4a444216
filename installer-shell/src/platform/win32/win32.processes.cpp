#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/files.h"
#include "platform/processes.h"
#include "platform/win32/win32.file_lock.h"
#include "platform/win32/win32.handle.h"
#include "platform/win32/win32.text.h"

namespace installer::platform {

class ChildProcess::Native {
 public:
  Native(HANDLE process, HANDLE thread, KernelHandle job) : process_(process), thread_(thread), job_(std::move(job)) {}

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

  // The job object holds the child and whatever it started since; a child
  // without one is ended alone.
  std::expected<void, std::string> end_tree() {
    const BOOL ended = job_ ? ::TerminateJobObject(job_.get(), 1) : ::TerminateProcess(process_.get(), 1);
    if (ended) return {};
    const DWORD error = ::GetLastError();
    // A child that has already ended refuses with access denied.
    if (::WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0) return {};
    return std::unexpected(system_error_text(static_cast<int>(error)));
  }

 private:
  KernelHandle process_;
  KernelHandle thread_;
  KernelHandle job_;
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

std::expected<void, std::string> ChildProcess::end_tree() { return native_->end_tree(); }

namespace {

// The steps between a suspended start and the child's first instruction:
// its job object, and its own copy of the lock's handle, which lasts as
// long as the child whatever becomes of this process.
std::expected<KernelHandle, std::string> prepare_child(const PROCESS_INFORMATION& info, const ChildStart& start) {
  KernelHandle job;
  if (start.own_tree) {
    // A shell inside a job of its own that allows no nested one still
    // starts its engine; ending it then ends the engine alone.
    job = KernelHandle(::CreateJobObjectW(nullptr, nullptr));
    if (job && !::AssignProcessToJobObject(job.get(), info.hProcess)) job = KernelHandle();
  }
  if (start.lock != nullptr) {
    HANDLE copy = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), start.lock->native().handle(), info.hProcess, &copy, 0, FALSE,
                           DUPLICATE_SAME_ACCESS)) {
      return std::unexpected(last_error_text());
    }
  }
  return job;
}

}  // namespace

std::expected<ChildProcess, std::string> start_hidden(const std::string& program,
                                                      std::span<const ProgramArgument> arguments,
                                                      const ChildStart& start) {
  const std::wstring application = wide(program);
  std::wstring command_line = wide(windows_command_line(program, arguments));

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION info{};
  const bool prepared = start.own_tree || start.lock != nullptr;
  const DWORD flags = CREATE_NO_WINDOW | (prepared ? CREATE_SUSPENDED : 0);
  if (!::CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                        &startup, &info)) {
    return std::unexpected(last_error_text());
  }
  if (!prepared)
    return ChildProcess(std::make_unique<ChildProcess::Native>(info.hProcess, info.hThread, KernelHandle()));
  auto job = prepare_child(info, start);
  if (!job || ::ResumeThread(info.hThread) == static_cast<DWORD>(-1)) {
    const std::string error = job ? last_error_text() : job.error();
    ::TerminateProcess(info.hProcess, 1);
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return std::unexpected(error);
  }
  return ChildProcess(std::make_unique<ChildProcess::Native>(info.hProcess, info.hThread, std::move(*job)));
}

std::uint32_t current_process_id() { return ::GetCurrentProcessId(); }

}  // namespace installer::platform
