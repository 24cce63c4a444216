// A Lutris game's config through the YAML library, as bottle.yml is read:
// only the one scalar is taken, and any fault the library reports makes
// the config name no prefix.
#include <yaml-cpp/yaml.h>

#include "discovery/lutris_store.h"
#include "text/path_rules.h"

namespace installer {

std::optional<std::string> parse_lutris_game_prefix(std::string_view bytes, std::string_view home_folder) {
  try {
    const YAML::Node document = YAML::Load(std::string(bytes));
    if (!document.IsMap()) return std::nullopt;
    const YAML::Node game = document["game"];
    if (!game.IsDefined() || !game.IsMap()) return std::nullopt;
    const YAML::Node prefix = game["prefix"];
    if (!prefix.IsDefined() || !prefix.IsScalar()) return std::nullopt;
    std::string text = prefix.Scalar();
    if (text.find('\0') != std::string::npos) return std::nullopt;
    const PathRules& rules = native_path_rules();
    if (text == "~" || text.starts_with("~/")) {
      if (!rules.is_absolute(home_folder)) return std::nullopt;
      text = text.size() <= 2 ? std::string(home_folder) : rules.join(home_folder, std::string_view(text).substr(2));
    }
    if (!rules.is_absolute(text)) return std::nullopt;
    return text;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace installer
