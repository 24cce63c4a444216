// The `open_link` page command, the page's outside links: the page names a
// link kind, the shell finds the address in the package and hands it to the
// system's default handler.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kernel/command_context.h"

namespace installer {

inline constexpr std::string_view kLinkUnavailable = "Ссылка недоступна";
inline constexpr std::string_view kInvalidLink = "Недопустимая ссылка";

// Steam Support's Russian article on checking and restoring a game's files.
inline constexpr std::string_view kSteamRestoreArticle =
    "https://help.steampowered.com/ru/faqs/view/0C48-FCBD-DA71-93EB";

// The address for a link kind: the built-in article for "steam", else the
// package's `links` entry when it is a text.
std::optional<std::string> link_address(const Json& package, std::string_view kind);

// Opens the link of `kind`; a preview run opens only the `url` the page
// gives, since it has no package to trust.
CommandAnswer open_link(const Session& session, std::string_view kind, const std::optional<std::string>& url,
                        const SystemServices& services);

}  // namespace installer
