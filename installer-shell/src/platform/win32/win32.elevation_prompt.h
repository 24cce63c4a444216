// The elevation prompt's request: what ShellExecuteExW "runas" is handed,
// and the window the prompt belongs to, so that it comes up in front of
// the player's window rather than only flashing in the task bar.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <string>

namespace installer::platform {

// This process's own shown top-level window (the one without an owner),
// or none.
HWND own_shown_window();

// The "runas" start of `program` with `parameters` in `folder` (either
// may be empty), its prompt owned by `owner`. The texts must outlive the
// request.
SHELLEXECUTEINFOW elevation_request(const std::wstring& program, const std::wstring& parameters,
                                    const std::wstring& folder, HWND owner);

}  // namespace installer::platform
