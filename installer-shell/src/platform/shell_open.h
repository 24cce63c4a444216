// Handing a web address or a folder to the system's default handler.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace installer::platform {

inline constexpr std::string_view kShellOpenFailed = "Не удалось открыть ссылку или папку";
// An elevated run with no desktop shell to start things as the player
// (Windows' Explorer not running, or restarting) starts nothing itself.
inline constexpr std::string_view kNoDesktopShell =
    "Рабочий стол Windows не запущен. Запустите игру или откройте ссылку с рабочего стола";

// Opens `target` (an address, or a folder path) with its default handler,
// which runs in its own process; nothing is waited for. Any failure is
// kShellOpenFailed.
std::expected<void, std::string> open_with_shell(std::string_view target);

}  // namespace installer::platform
