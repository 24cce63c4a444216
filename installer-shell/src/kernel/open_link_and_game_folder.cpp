/*
 * Hands web links and game folders to the system's default handler. A link's address comes from
 * the caller in a preview run, else from link_address over the package read at that moment, and
 * passes open_address; a folder is resolved and checked on disk instead. Both paths end in
 * open_with_shell and answer JSON null on success or an error text.
 */
#include "kernel/open_link_and_game_folder.h"

#include "kernel/package.h"
#include "platform/files.h"

namespace installer {
namespace {

bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

CommandAnswer open_address(std::string_view address, const SystemServices& services) {
  if (!has_web_prefix(address) || holds_nul(address)) return std::unexpected(std::string(kInvalidLink));
  const auto opened = services.open_with_shell(address);
  if (!opened) return std::unexpected(opened.error());
  return Json(nullptr);
}

}  // namespace

bool has_web_prefix(std::string_view address) {
  return address.starts_with("https://") || address.starts_with("http://");
}

std::optional<std::string> link_address(const Json& package, std::string_view kind) {
  // The Steam article is the shell's own, whatever the package says.
  if (kind == "steam") return std::string(kSteamRestoreArticle);
  return package_link(package, kind);
}

CommandAnswer open_link(const Session& session, std::string_view kind, const std::optional<std::string>& url,
                        const SystemServices& services) {
  // A preview run has no package to trust: only an address the caller gives.
  if (session.options.preview) {
    if (!url) return std::unexpected(std::string(kLinkUnavailable));
    return open_address(*url, services);
  }
  // From here `url` no longer matters; a kind the package lacks gives kLinkUnavailable.
  const auto package = read_package(session.options.assets_folder);
  if (!package) return std::unexpected(package.error().text);
  const auto address = link_address(package->value(), kind);
  if (!address) return std::unexpected(std::string(kLinkUnavailable));
  return open_address(*address, services);
}

CommandAnswer open_game_folder(std::string_view path, const SystemServices& services) {
  if (holds_nul(path)) return std::unexpected(std::string(kFolderUnavailable));
  const auto folder = platform::final_path(path);
  if (!folder || platform::file_kind(*folder) != platform::FileKind::directory) {
    return std::unexpected(std::string(kFolderUnavailable));
  }
  // Passes on the resolved path that was checked, not the one given.
  const auto opened = services.open_with_shell(*folder);
  if (!opened) return std::unexpected(opened.error());
  return Json(nullptr);
}

}  // namespace installer
