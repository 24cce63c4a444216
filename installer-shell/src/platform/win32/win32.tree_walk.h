// The tree walk's rule for one entry, for the other clean-ups of the Win32
// backend: an entry of an open folder deleted itself, by its own handle,
// never what a link under its name points at.
#pragma once

#include <windows.h>

#include <string>

namespace installer::platform {

// Deletes the entry `name` of the open `folder` when it is a file, or a
// symbolic link or junction itself; a folder, or a link as Wine shows one
// (followed), is left. True when it is deleted.
bool delete_entry_itself(HANDLE folder, const std::wstring& name);

}  // namespace installer::platform
