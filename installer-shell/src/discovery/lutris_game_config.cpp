// A Lutris game's config through the YAML library, as bottle.yml is read:
// only the few texts the shell needs are taken, and any fault the library
// reports makes the config name nothing. Lutris writes it with PyYAML's
// safe_dump (lutris/util/yaml.py, write_yaml_to_file).
#include <yaml-cpp/yaml.h>

#include "discovery/lutris_store.h"
#include "text/path_rules.h"

namespace installer {
namespace {

std::optional<std::string> text_member(const YAML::Node& map, const char* key) {
  if (!map.IsDefined() || !map.IsMap()) return std::nullopt;
  const YAML::Node value = map[key];
  if (!value.IsDefined() || !value.IsScalar()) return std::nullopt;
  // YAML's null (`null`, `~`, nothing) is no scalar.
  std::string text = value.Scalar();
  if (text.empty() || text.find('\0') != std::string::npos) return std::nullopt;
  return text;
}

// Python's os.path.expanduser for the user's own home: "~" and "~/...";
// "~user" is another's, which the shell does not look up.
std::optional<std::string> expand_home(std::string text, std::string_view home_folder) {
  if (!text.starts_with('~')) return text;
  if (text != "~" && !text.starts_with("~/")) return std::nullopt;
  const PathRules& rules = native_path_rules();
  if (!rules.is_absolute(home_folder)) return std::nullopt;
  return text.size() <= 2 ? std::string(home_folder) : rules.join(home_folder, std::string_view(text).substr(2));
}

}  // namespace

std::optional<LutrisGameConfig> parse_lutris_game_config(std::string_view bytes, std::string_view home_folder) {
  try {
    const YAML::Node document = YAML::Load(std::string(bytes));
    if (!document.IsMap()) return std::nullopt;
    LutrisGameConfig config;
    const YAML::Node game = document["game"];
    if (auto exe = text_member(game, "exe")) config.exe = expand_home(std::move(*exe), home_folder);
    if (auto prefix = text_member(game, "prefix")) {
      config.prefix = expand_home(std::move(*prefix), home_folder);
      if (config.prefix && !native_path_rules().is_absolute(*config.prefix)) config.prefix.reset();
    }
    if (auto custom = text_member(document["wine"], "custom_wine_path")) {
      custom = expand_home(std::move(*custom), home_folder);
      if (custom && native_path_rules().is_absolute(*custom)) config.custom_wine = std::move(custom);
    }
    if (auto version = text_member(document["wine"], "version")) {
      if (native_path_rules().is_plain_relative(*version) && version->find('/') == std::string::npos)
        config.wine_version = std::move(*version);
    }
    return config;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace installer
