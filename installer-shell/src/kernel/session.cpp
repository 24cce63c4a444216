#include "kernel/session.h"

#include <algorithm>

namespace installer {

std::optional<std::string> option_value(const std::vector<std::string>& args, std::string_view name) {
  const auto it = std::find(args.begin(), args.end(), name);
  if (it == args.end() || std::next(it) == args.end()) return std::nullopt;
  return *std::next(it);
}

bool has_preview_flag(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "--preview") != args.end();
}

RunKind run_kind_of(const std::vector<std::string>& args) {
  if (option_value(args, "--screenshot")) return RunKind::screenshot;
  return has_preview_flag(args) ? RunKind::preview : RunKind::normal;
}

void read_command_line(const std::vector<std::string>& args, Session& session) {
  session.preview = has_preview_flag(args);
  session.screenshot_target = option_value(args, "--screenshot");
  session.assets_folder = option_value(args, "--assets").value_or("");
  session.engine = session.screenshot_target ? std::nullopt : option_value(args, "--engine");
  session.mode = option_value(args, "--mode").value_or("install");
  session.game_root = option_value(args, "--game-root").value_or("");
}

}  // namespace installer
