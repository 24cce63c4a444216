// One operation per game folder on the machine: the lock an installation
// or removal holds on its game folder, for the user's session. A lock file
// in the temporary folder, named after the folder's final path, held by
// the shell and handed to the engine it starts, so that it lasts as long
// as the engine does, even when the shell that started it is gone.
// Inspection takes no lock.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/file_lock.h"

namespace installer {

inline constexpr std::string_view kGameFolderBusy =
    "С этой игрой уже работает другая установка или удаление. Дождемся ее завершения и проверим папку снова.";

// "lumetra-installer-lock-{16 hexadecimal digits}": a 64-bit FNV-1a hash of
// the final path in the form it is compared in: without the \\?\ prefix
// where paths follow Windows rules, ASCII case folded.
std::string game_folder_lock_name(std::string_view final_path);

// The game folder's lock, or nullopt while another operation holds it, or
// the system text. The folder's final path names it; a folder that cannot
// be resolved is named by the text given.
std::expected<std::optional<platform::FileLock>, std::string> take_game_folder_lock(std::string_view game_folder);

// Blocks until no operation holds the game folder's lock (looked at every
// `poll`), or until a stop request.
std::expected<void, std::string> wait_for_free_game_folder(
    std::string_view game_folder, const std::stop_token& stop,
    std::chrono::milliseconds poll = std::chrono::milliseconds(100));

}  // namespace installer
