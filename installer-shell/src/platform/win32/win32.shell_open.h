// ShellExecuteW as open_with_shell calls it: the call itself is handed in,
// so a test can see on what kind of thread it runs.
#pragma once

#include <windows.h>

#include <expected>
#include <string>
#include <string_view>

namespace installer::platform {

using ShellExecuteFunction = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);

// open_with_shell with `execute` in place of ShellExecuteW. The call is
// made with COM initialised on the calling thread (a single-threaded
// apartment for its duration, unless the thread already has COM), as
// ShellExecute asks: the handlers it hands the target to may be COM
// objects.
std::expected<void, std::string> open_with_shell_by(std::string_view target, ShellExecuteFunction execute);

}  // namespace installer::platform
