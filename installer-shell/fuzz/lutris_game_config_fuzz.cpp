// A Lutris game config's reader over any bytes: it never throws or crashes,
// a prefix it keeps is absolute, a Wine version a plain folder name, no
// text holds a NUL, and the same bytes read again give the same config.
#include <cstdint>

#include "discovery/lutris_store.h"
#include "fuzz_check.h"
#include "text/path_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = installer::fuzz::bytes_of(data, size);
  const auto config = installer::parse_lutris_game_config(bytes, "/home/p");
  FUZZ_CHECK(installer::parse_lutris_game_config(bytes, "/home/p") == config);
  if (!config) return 0;
  const installer::PathRules& rules = installer::native_path_rules();
  if (config->exe) FUZZ_CHECK(!config->exe->empty() && config->exe->find('\0') == std::string::npos);
  if (config->prefix) FUZZ_CHECK(rules.is_absolute(*config->prefix) && config->prefix->find('\0') == std::string::npos);
  if (config->custom_wine) FUZZ_CHECK(rules.is_absolute(*config->custom_wine));
  if (config->wine_version)
    FUZZ_CHECK(rules.is_plain_relative(*config->wine_version) && config->wine_version->find('/') == std::string::npos);
  return 0;
}
