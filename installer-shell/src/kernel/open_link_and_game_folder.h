// The `open_link` and `open_game_folder` page commands, the page's outside
// links and the game-folder button: the page names a link kind, the shell
// finds the address in the package and hands it, or a folder, to the
// system's default handler.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "kernel/command_context.h"

namespace installer {

inline constexpr std::string_view kLinkUnavailable = "Ссылка недоступна";
inline constexpr std::string_view kInvalidLink = "Недопустимая ссылка";
inline constexpr std::string_view kFolderUnavailable = "Папка игры недоступна";

// Steam Support's Russian article on checking and restoring a game's files.
inline constexpr std::string_view kSteamRestoreArticle =
    "https://help.steampowered.com/ru/faqs/view/0C48-FCBD-DA71-93EB";

// Only web addresses: "https://" or "http://" at the start, exact case.
bool has_web_prefix(std::string_view address);

// The address for a link kind: the built-in article for "steam", else the
// package's `links` entry when it is a text.
std::optional<std::string> link_address(const Json& package, std::string_view kind);

CommandAnswer open_link(const Session& session, std::string_view kind, const std::optional<std::string>& url,
                        const SystemServices& services);
CommandAnswer open_game_folder(std::string_view path, const SystemServices& services);

}  // namespace installer
