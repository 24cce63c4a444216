/*
 * Builds the run's record from the raw argument list by separate lookups that each scan the list
 * from its start, so the order of different options does not matter and nothing is rejected. A
 * flag counts wherever its text stands, and a valued option takes whatever follows its first
 * occurrence. The table of valued options serves the search for the positional argument alone.
 */
#include "kernel/run_options.h"

#include <algorithm>
#include <iterator>

namespace installer {
namespace {

// The scan does not skip values: "--title --preview" sets the title to "--preview" and turns the
// preview on as well.
bool has_flag(const std::vector<std::string>& args, std::string_view flag) {
  return std::find(args.begin(), args.end(), flag) != args.end();
}

// The options followed by a value; every other option is a flag.
constexpr std::string_view kValueOptions[] = {
    "--screenshot", "--assets",        "--mode",  "--game-root",     "--engine", "--screenshot-profile",
    "--layout",     "--state",         "--title", "--check-package", "--pack",   "--output",
    "--shell",      "--web-view-data",
};

// An option read with option_value must also stand in the table, or first_positional would take
// its value for the opened file.
bool takes_value(std::string_view arg) {
  return std::find(std::begin(kValueOptions), std::end(kValueOptions), arg) != std::end(kValueOptions);
}

// As option_value reads them, an argument right after a value option's name
// is that option's value, whatever it looks like.
std::optional<std::string> first_positional(const std::vector<std::string>& args) {
  // Starting at 1 skips the program path and keeps args[i - 1] valid; an empty list ends the loop
  // at once.
  for (std::size_t i = 1; i < args.size(); ++i) {
    // With "--mode repair --json pkg", "repair" is passed over as the value of "--mode", while
    // "pkg" is returned because "--json" takes none.
    if (!args[i].empty() && !args[i].starts_with("--") && !takes_value(args[i - 1])) return args[i];
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> option_value(const std::vector<std::string>& args, std::string_view name) {
  const auto it = std::find(args.begin(), args.end(), name);
  // An option standing last has no value and reads as absent. With "--mode a --mode b" the first
  // one rules and gives "a".
  if (it == args.end() || std::next(it) == args.end()) return std::nullopt;
  return *std::next(it);
}

RunOptions read_run_options(const std::vector<std::string>& args) {
  RunOptions options;
  options.preview = has_flag(args, "--preview");
  options.screenshot_target = option_value(args, "--screenshot");
  // Needs the two fields set above. The preview field stays true in a screenshot run that also
  // names "--preview".
  options.kind = options.screenshot_target ? RunKind::screenshot : options.preview ? RunKind::preview : RunKind::normal;
  options.assets_folder = option_value(args, "--assets").value_or("");
  options.mode = option_value(args, "--mode").value_or("install");
  options.game_root = option_value(args, "--game-root").value_or("");
  options.engine = options.screenshot_target ? std::nullopt : option_value(args, "--engine");
  options.screenshot_profile = option_value(args, "--screenshot-profile");
  options.web_view_data = option_value(args, "--web-view-data");
  options.layout = option_value(args, "--layout");
  options.state = option_value(args, "--state");
  options.title = option_value(args, "--title");
  options.automation = has_flag(args, "--automation");
  options.check_package = option_value(args, "--check-package");
  options.json_report = has_flag(args, "--json");
  options.pack = option_value(args, "--pack");
  options.output = option_value(args, "--output");
  options.shell = option_value(args, "--shell");
  options.opened = first_positional(args);
  return options;
}

}  // namespace installer
