// The user's temporary folder and the few file-system steps a job folder
// needs: one directory level created privately, files deleted, the empty
// folder removed. Errors come back as the system text.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace installer::platform {

// The current user's temporary folder (Windows: GetTempPath2W where the
// system has it, else GetTempPathW; POSIX: $TMPDIR, else /tmp). On POSIX a
// folder others may write to without the sticky bit (where they could
// rename what the player makes and put their own in its place) is not
// used: $XDG_RUNTIME_DIR is, when it is the account's own private folder;
// otherwise the answer is unsafe_temporary_folder_sentence.
std::expected<std::filesystem::path, std::string> temporary_folder();

// The player's sentence for such a folder, naming it (POSIX builds).
std::string unsafe_temporary_folder_sentence(const std::string& folder);

enum class DirectoryCreation { created, already_exists };

// Creates exactly one directory level (the parent must exist), readable only
// by the current user where the system has such modes. An existing entry of
// that name is reported as already_exists, not as an error.
std::expected<DirectoryCreation, std::string> create_directory(const std::filesystem::path& path);

// Creates exactly one directory level that only this run's account may
// change: POSIX mode 0700; on Windows a protected list granting the
// account (in an elevated run, the administrators instead) and the
// system alone, inherited by what is made inside. An existing entry is
// already_exists, never taken over.
std::expected<DirectoryCreation, std::string> create_private_directory(const std::filesystem::path& path);

// Removes a folder and everything in it, walked by the platform's own
// handles: a link or junction, in the folder or in its place, is removed
// itself, never followed or gone into, and a tree of any depth is removed
// with a few handles open. True when the folder is gone (or was never
// there).
bool remove_folder_tree(const std::filesystem::path& path);

// Whether the entry at `path` itself (a link not followed) belongs to the
// account this run is: its owner is the account (in an elevated Windows
// run, the administrators too). False when it cannot be read.
bool owned_by_this_account(const std::filesystem::path& path);

// Deletes a file, a read-only one too.
std::expected<void, std::string> delete_file(const std::filesystem::path& path);

// Removes a directory that must be empty.
std::expected<void, std::string> remove_empty_directory(const std::filesystem::path& path);

// The identity of the folder at `path` itself, a link or junction there not
// followed: nullopt when the entry is no folder (a link to one neither) or
// cannot be read.
std::optional<FileIdentity> folder_identity(const std::filesystem::path& path);

// Deletes the named entries of the folder (plain names; a link among them
// is deleted itself, never what it points at) and then the folder once
// empty, but only while `folder` still names the very folder `identity`
// names and is no link; otherwise nothing is touched. True when the folder
// is gone.
bool remove_own_folder(const std::filesystem::path& folder, const FileIdentity& identity,
                       std::span<const std::string_view> names);

}  // namespace installer::platform
