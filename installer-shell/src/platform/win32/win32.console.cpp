/*
 * Writes report text to the process's standard output and error streams, or to the parent's
 * console where a stream leads nowhere. The constructor settles both handles once; output and
 * error then share one routine that picks console or byte output for each handle. Write results
 * are dropped, so a failed report does not reach the caller.
 */
#include "platform/console.h"

#include <windows.h>

#include "platform/win32/win32.handle.h"
#include "platform/win32/win32.text.h"

namespace installer::platform {
namespace {

bool leads_somewhere(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

void write_to(HANDLE handle, std::string_view utf8) {
  if (!leads_somewhere(handle) || utf8.empty()) return;
  DWORD mode = 0;
  // GetConsoleMode succeeds only for a console, which gets UTF-16; a file or a pipe gets the UTF-8
  // bytes unchanged.
  if (GetConsoleMode(handle, &mode)) {
    const std::wstring text = wide(utf8);
    DWORD written = 0;
    (void)WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  DWORD written = 0;
  (void)WriteFile(handle, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

}  // namespace

struct ReportStreams::State {
  // Borrowed handles, not closed through these fields: each is a standard handle or the one that
  // console owns.
  HANDLE output = nullptr;
  HANDLE error = nullptr;
  KernelHandle console;  // the parent's console screen, when it was joined
};

ReportStreams::ReportStreams() : state_(std::make_unique<State>()) {
  state_->output = GetStdHandle(STD_OUTPUT_HANDLE);
  state_->error = GetStdHandle(STD_ERROR_HANDLE);
  // Streams redirected to a file or a pipe are inherited and kept as they are.
  if (leads_somewhere(state_->output) && leads_somewhere(state_->error)) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;  // started from Explorer: nowhere to write
  state_->console = KernelHandle(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!leads_somewhere(state_->output)) state_->output = state_->console.get();
  if (!leads_somewhere(state_->error)) state_->error = state_->console.get();
}

ReportStreams::~ReportStreams() = default;

void ReportStreams::output(std::string_view utf8) { write_to(state_->output, utf8); }

void ReportStreams::error(std::string_view utf8) { write_to(state_->error, utf8); }

}  // namespace installer::platform
