// Where Lutris does not run (Windows), no game config is read.
#include "discovery/lutris_store.h"

namespace installer {

std::optional<std::string> parse_lutris_game_prefix(std::string_view /*bytes*/, std::string_view /*home_folder*/) {
  return std::nullopt;
}

}  // namespace installer
