/*
 * Opens an outside link for the page. open_link picks the address, from the caller in a preview
 * run or through link_address from the freshly read package otherwise, and open_address checks it
 * before the system's handler gets it. Success is answered with a JSON null, failure with a text.
 */
#include "kernel/open_link.h"

#include "kernel/package.h"
#include "kernel/page_commands.h"
#include "text/web_address.h"

namespace installer {
namespace {

CommandAnswer open_address(std::string_view address, const SystemServices& services) {
  // A string_view can carry a NUL, at which a C-string interface would stop and see a shorter
  // address than the one checked.
  if (!is_web_address(address) || address.find('\0') != std::string_view::npos) {
    return std::unexpected(std::string(kInvalidLink));
  }
  const auto opened = services.open_with_shell(address);
  if (!opened) return std::unexpected(opened.error());
  return Json(nullptr);
}

}  // namespace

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
  // Outside a preview run `url` is ignored and only the kind counts.
  const auto package = read_package(session.options.assets_folder);
  if (!package) return std::unexpected(package.error().text);
  const auto address = link_address(package->value(), kind);
  if (!address) return std::unexpected(std::string(kLinkUnavailable));
  return open_address(*address, services);
}

CommandAnswer open_link(const page_protocol::OpenLink::Args& args, CommandContext& context) {
  return open_link(context.session, args.kind, args.url, context.services);
}

}  // namespace installer
