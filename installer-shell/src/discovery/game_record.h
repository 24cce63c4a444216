// The package's `game` section: the markers by which a folder is known to
// be the game's folder. Read afresh from "package.json" by every inspection
// and every launch.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "text/ascii.h"

namespace installer {

struct GameRecord {
  std::vector<std::string> validation_files;  // relative paths that must exist as regular files
  std::string steam_app_id;                   // may be empty; used only when all ASCII digits
  std::string build_id;                       // empty when the package gives none
};

inline constexpr std::string_view kGameRecordMissing = "В пакете отсутствуют признаки установки игры";

// Reads "package.json" of the assets folder. Errors: the system text of a
// read failure, the JSON reader's text (with line and column) for a syntax
// error, or kGameRecordMissing for a missing or malformed `game` section.
std::expected<GameRecord, std::string> read_game_record(const std::string& assets_folder);

// The same from the bytes of "package.json". No byte-order mark is skipped.
// A key given twice directly in `game`, a missing required key or a value
// of another JSON type (null included) gives kGameRecordMissing.
std::expected<GameRecord, std::string> parse_game_record(std::string_view package_bytes);

}  // namespace installer
