/*
 * Builds the page's answer in three steps: read the package JSON, read the artwork, then merge
 * both with the session's mode and game root. The first step to fail ends the call with its error
 * text. The command overload takes no input from its arguments and passes on the context's
 * session.
 */
#include "kernel/package_info.h"

#include "kernel/package.h"
#include "kernel/package_files.h"
#include "kernel/page_commands.h"
#include "text/base64.h"

namespace installer {
std::expected<Json, std::string> read_package_value(const std::string& assets_folder) {
  auto package = read_package(assets_folder);
  if (!package) {
    const PackageError& error = package.error();
    return std::unexpected(error.unreadable ? "Не удалось прочитать пакет: " + error.text : error.text);
  }
  return std::move(*package).take_value();
}

std::expected<Json, std::string> package_summary(Json package, std::string_view artwork_bytes, const Session& session) {
  // A null package becomes an empty object, so the answer still carries the three fields set
  // below.
  if (package.is_null()) package = Json::object();
  if (!package.is_object()) {
    return std::unexpected(std::string(kPackageNotObject));
  }
  package["artwork"] = "data:image/webp;base64," + base64_encode(artwork_bytes);
  package["mode"] = session.options.mode;
  package["gameRoot"] = session.options.game_root;
  return package;
}

std::expected<Json, std::string> package_info(const Session& session) {
  auto package = read_package_value(session.options.assets_folder);
  if (!package) return std::unexpected(package.error());
  // The shape is checked before the artwork is read, so a package that is, say, an array is
  // reported as such even when the artwork is unreadable too. Null passes, because package_summary
  // turns it into an object.
  if (!package->is_object() && !package->is_null()) {
    return std::unexpected(std::string(kPackageNotObject));
  }
  auto artwork = read_package_artwork(session.options.assets_folder);
  if (!artwork) return std::unexpected(artwork.error());
  return package_summary(std::move(*package), *artwork, session);
}

CommandAnswer package_info(const page_protocol::PackageInfo::Args& /*args*/, CommandContext& context) {
  return package_info(context.session);
}

}  // namespace installer
