// The translation package's description, "package.json", as the commands
// need it: the JSON value, the game record, the game's executable and the
// link table. The one reader of the file; every command reads it afresh
// through read_package (nothing is cached) and parses it once per call.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/ascii.h"
#include "text/json.h"

namespace installer {

// The package's `game` section: the markers by which a folder is known to
// be the game's folder.
struct GameRecord {
  std::vector<std::string> validation_files;  // relative paths that must exist as regular files
  std::string steam_app_id;                   // may be empty; used only when all ASCII digits
  std::string build_id;                       // empty when the package gives none
};

inline constexpr std::string_view kGameRecordMissing = "В пакете отсутствуют признаки установки игры";

// A parsed "package.json". Any JSON value parses; each reading below
// applies its own rules to it.
class Package {
 public:
  // The JSON reader's text (with line and column) for a syntax error. No
  // byte-order mark is skipped.
  static std::expected<Package, std::string> parse(std::string bytes);

  const Json& value() const { return value_; }
  Json take_value() && { return std::move(value_); }

  // A key given twice directly in `game`, a missing required key or a
  // value of another JSON type (null included) gives kGameRecordMissing.
  std::expected<GameRecord, std::string> game_record() const;
  // `game.executable`; empty when missing or not a text.
  std::string executable() const;
  // The `links` entry of a kind when it is a text.
  std::optional<std::string> link(std::string_view kind) const;

 private:
  Package(std::string bytes, Json value) : bytes_(std::move(bytes)), value_(std::move(value)) {}
  std::string bytes_;  // kept for the repeated-key rule, which the value tree cannot show
  Json value_;
};

struct PackageError {
  std::string text;
  bool unreadable = false;  // the file could not be read (the system's text), else a syntax error
};

// Reads and parses "package.json" of the assets folder.
std::expected<Package, PackageError> read_package(const std::string& assets_folder);

// The readings of a package given as bytes or as a value.
std::expected<GameRecord, std::string> parse_game_record(std::string_view package_bytes);
std::string game_executable_text(const Json& package);
std::optional<std::string> package_link(const Json& package, std::string_view kind);

}  // namespace installer
