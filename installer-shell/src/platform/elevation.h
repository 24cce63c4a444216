// Administrator rights: whether this run has them, a restart of the shell
// with them through the system's elevation prompt, and whether the account
// may change a folder's contents. Linux has no elevation: a run there never
// has or asks for it, and a folder the user cannot write stays refused.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace installer::platform {

inline constexpr std::string_view kElevationRefused =
    "Запрос прав администратора отклонен. Установщик продолжает работу без них";
inline constexpr std::string_view kElevationUnavailable = "Права администратора здесь не запрашиваются";

// Whether the system can restart a program with administrator rights.
bool elevation_available();

// Whether this process runs with administrator rights (an elevated token).
bool process_elevated();

// How long a restarted copy has to show its window.
inline constexpr std::chrono::seconds kElevatedWindowLimit{60};
inline constexpr std::string_view kElevatedCopyEnded =
    "Установщик с правами администратора закрылся, не открыв свое окно. Продолжайте здесь без этих прав "
    "или запустите установщик снова";
inline constexpr std::string_view kElevatedCopyNoWindow =
    "Установщик с правами администратора не открыл свое окно за минуту. Продолжайте здесь без этих прав "
    "или запустите установщик снова";

// Whether the elevation prompt would run this program as another account:
// this one is a standard account, so an administrator types their own
// password and the new copy has that account's folders and records.
bool elevation_as_other_account();

// Starts this program again with `arguments` (what follows the program's
// name) through the system's elevation prompt, owned by this process's
// shown window, in the program's own folder (never the current one, which
// may be a mapped drive the new copy cannot see) and without a second
// zone check of the file, and answers once a shown
// window of the program belonging to the new process appears. The new
// process ending first gives kElevatedCopyEnded, no window within `limit`
// kElevatedCopyNoWindow; a refused prompt kElevationRefused; other
// failures are system texts.
std::expected<void, std::string> restart_elevated(std::span<const std::string> arguments,
                                                  std::chrono::milliseconds limit = kElevatedWindowLimit);

// Whether this process's account may add files and folders to `folder`,
// write and delete its entries, judged from the folder's security alone:
// nothing in the folder is created, opened or changed. Fails with the
// system text when the folder's security cannot be read.
std::expected<bool, std::string> folder_allows_changes(const std::filesystem::path& folder);

// Whether this process's account may write to the existing `file` and
// replace it: write its data, and delete it (its own delete right, or the
// containing folder's right to delete its entries), judged from security
// alone as above. Fails with the system text when it cannot be read.
std::expected<bool, std::string> file_allows_changes(const std::filesystem::path& file);

// Whether `folder` is on another machine: a UNC path or, on Windows, a
// drive the system calls remote (a mapped network drive); on Linux a
// network file system (NFS, SMB, CIFS, AFS, Ceph, 9P, FUSE's sshfs and kin
// are not told apart from local FUSE, so FUSE is counted local). There the
// share's own rights decide, which no local check tells, and an elevated
// copy would not see the player's mapped drives.
bool folder_on_network(const std::filesystem::path& folder);

}  // namespace installer::platform
