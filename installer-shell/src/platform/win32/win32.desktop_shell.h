// Starting a program or opening a file as the player from an elevated
// shell: the desktop's own shell (Explorer, which runs with the player's
// rights) is asked to do it, so nothing the player opens inherits the
// shell's administrator rights.
#pragma once

#include <expected>
#include <string>

namespace installer::platform {

// Whether things the player opens go through the desktop's shell: this
// run is elevated and the desktop's shell (the shell window's process) is
// not. Where the desktop runs elevated too (UAC off, Wine) or there is no
// shell window, a direct start gives nothing the desktop lacks.
bool open_through_desktop();

// ShellExecute through the desktop window's shell view: `file` opened with
// its default verb in `folder` (empty for none), with `parameters` (a
// command line's arguments, empty for none). The calling thread must not
// have COM set up as multithreaded. Errors are texts.
std::expected<void, std::string> open_as_desktop_user(const std::wstring& file, const std::wstring& folder,
                                                      const std::wstring& parameters = {});

}  // namespace installer::platform
