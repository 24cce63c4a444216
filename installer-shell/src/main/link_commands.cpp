/*
 * Opens things outside the installer at the page's request: a web address or the game's folder,
 * both handed to services.open_with_shell. A link travels from its kind through the package's JSON
 * to an address, and open_address tests every address before the shell gets it. The package is
 * read again on each call, so no state is kept here. Failures come back as the error text of the
 * answer, success as a JSON null.
 */
#include "main/link_commands.h"

#include "kernel/package_files.h"

namespace installer {
namespace {

// A string_view can carry a NUL in its middle, where a C-style string would end: the text checked
// and the text used could then differ.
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

// An empty string in the package is returned as it stands, so it ends as kInvalidLink in
// open_address and not as kLinkUnavailable.
std::optional<std::string> link_address(const Json& package, std::string_view kind) {
  // The Steam article is the shell's own, whatever the package says.
  if (kind == "steam") return std::string(kSteamRestoreArticle);
  if (!package.is_object()) return std::nullopt;
  const auto links = package.find("links");
  if (links == package.end() || !links->is_object()) return std::nullopt;
  const auto entry = links->find(std::string(kind));
  if (entry == links->end() || !entry->is_string()) return std::nullopt;
  return entry->get<std::string>();
}

CommandAnswer open_link(const Session& session, std::string_view kind, const std::optional<std::string>& url,
                        const SystemServices& services) {
  // A preview run has no package to trust: only an address the caller gives.
  if (session.preview) {
    if (!url) return std::unexpected(std::string(kLinkUnavailable));
    return open_address(*url, services);
  }
  const auto bytes = read_package_json(session.assets_folder);
  if (!bytes) return std::unexpected(bytes.error());
  const auto package = parse_json(*bytes);
  if (!package) return std::unexpected(package.error());
  const auto address = link_address(*package, kind);
  if (!address) return std::unexpected(std::string(kLinkUnavailable));
  return open_address(*address, services);
}

CommandAnswer open_game_folder(std::string_view path, const SystemServices& services) {
  if (holds_nul(path)) return std::unexpected(std::string(kFolderUnavailable));
  const auto folder = services.files.final_path(path);
  // The resolved path is the one both tested and opened. A plain file is refused because opening
  // it with the shell could start a program.
  if (!folder || services.files.file_kind(*folder) != platform::FileKind::directory) {
    return std::unexpected(std::string(kFolderUnavailable));
  }
  const auto opened = services.open_with_shell(*folder);
  if (!opened) return std::unexpected(opened.error());
  return Json(nullptr);
}

}  // namespace installer
