// The judgement behind folder_allows_changes, on a security descriptor
// already in memory, so that it can be tried on any descriptor.
#pragma once

#include <windows.h>

#include <expected>
#include <string>

namespace installer::platform {

// Whether `token` (an impersonation token) may add files and folders to a
// folder with `security`, write to it and remove its entries: the folder's
// "delete child" right or, as with the common "Modify" grant, the delete
// right the folder hands down to its entries.
std::expected<bool, std::string> security_allows_changes(PSECURITY_DESCRIPTOR security, HANDLE token);

// An impersonation token of this process, for AccessCheck.
std::expected<HANDLE, std::string> process_impersonation_token();

}  // namespace installer::platform
