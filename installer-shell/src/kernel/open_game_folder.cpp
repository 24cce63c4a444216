/*
 * Opens a folder the page names, in a fixed order: refuse a NUL, resolve links, check that the
 * result is a directory, open it.
 */
#include "kernel/open_game_folder.h"

#include "kernel/page_commands.h"
#include "platform/files.h"

namespace installer {

CommandAnswer open_game_folder(std::string_view path, const SystemServices& services) {
  if (path.find('\0') != std::string_view::npos) return std::unexpected(std::string(kFolderUnavailable));
  const auto folder = platform::final_path(path);
  if (!folder || platform::file_kind(*folder) != platform::FileKind::directory) {
    return std::unexpected(std::string(kFolderUnavailable));
  }
  // The resolved path is opened, not the given one, so the folder checked is the folder shown.
  const auto opened = services.open_with_shell(*folder);
  if (!opened) return std::unexpected(opened.error());
  return Json(nullptr);
}

CommandAnswer open_game_folder(const page_protocol::OpenGameFolder::Args& args, CommandContext& context) {
  return open_game_folder(args.path, context.services);
}

}  // namespace installer
