// Where Lutris does not run (Windows), no game config is read.
#include "discovery/lutris_store.h"

namespace installer {

std::optional<LutrisGameConfig> parse_lutris_game_config(std::string_view /*bytes*/, std::string_view /*home_folder*/) {
  return std::nullopt;
}

}  // namespace installer
