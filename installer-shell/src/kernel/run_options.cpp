#include "kernel/run_options.h"

#include <algorithm>

namespace installer {
namespace {

bool has_flag(const std::vector<std::string>& args, std::string_view flag) {
  return std::find(args.begin(), args.end(), flag) != args.end();
}

}  // namespace

std::optional<std::string> option_value(const std::vector<std::string>& args, std::string_view name) {
  const auto it = std::find(args.begin(), args.end(), name);
  if (it == args.end() || std::next(it) == args.end()) return std::nullopt;
  return *std::next(it);
}

RunOptions read_run_options(const std::vector<std::string>& args) {
  RunOptions options;
  options.preview = has_flag(args, "--preview");
  options.screenshot_target = option_value(args, "--screenshot");
  options.kind = options.screenshot_target ? RunKind::screenshot : options.preview ? RunKind::preview : RunKind::normal;
  options.assets_folder = option_value(args, "--assets").value_or("");
  options.mode = option_value(args, "--mode").value_or("install");
  options.game_root = option_value(args, "--game-root").value_or("");
  options.engine = options.screenshot_target ? std::nullopt : option_value(args, "--engine");
  options.screenshot_profile = option_value(args, "--screenshot-profile");
  options.layout = option_value(args, "--layout");
  options.state = option_value(args, "--state");
  options.title = option_value(args, "--title");
  options.automation = has_flag(args, "--automation");
  options.check_package = option_value(args, "--check-package");
  options.json_report = has_flag(args, "--json");
  options.pack = option_value(args, "--pack");
  options.output = option_value(args, "--output");
  options.shell = option_value(args, "--shell");
  return options;
}

}  // namespace installer
