/*
 * Reads package.json and answers questions about it. read_package fetches the bytes and
 * Package::parse turns them into a value tree, keeping both. The executable and link lookups use
 * the tree alone, while game_record first walks the bytes again for repeated keys and then reads
 * the tree. The lookups check each JSON type before use, so a value of the wrong shape gives an
 * empty result or an error text, not an exception.
 */
#include "kernel/package.h"

#include <set>

#include "kernel/package_files.h"

namespace installer {
namespace {

// Walks the raw document once and tells whether a key repeats directly
// inside the top-level "game" object. The value tree keeps only the later
// of two equal keys, so the repetition is visible only here. When "game"
// itself repeats at the top level, the later one (the one read) decides.
class GameKeyRepeatFinder : public nlohmann::json_sax<Json> {
 public:
  bool repeated() const { return last_game_repeated_; }

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }

  bool start_object(std::size_t) override {
    // Decided before depth_ grows: the object opening now is a direct member of the top-level one
    // only while depth_ is still 1. For {"game":{"a":1,"a":2}} the outer brace makes depth_ 1, the
    // inner one 2, and the second "a" fails to insert.
    const bool is_game = depth_ == 1 && in_top_object_ && last_top_key_ == "game";
    ++depth_;
    // Stays false for a top-level array, since its objects open at depth 2 or deeper.
    if (depth_ == 1) in_top_object_ = true;
    if (is_game) {
      in_game_ = true;
      game_keys_.clear();
      last_game_repeated_ = false;
    }
    return true;
  }
  bool end_object() override {
    // Objects nested inside "game" close at depth 3 or more and leave the flag set.
    if (depth_ == 2 && in_game_) in_game_ = false;
    --depth_;
    // Must follow the decrement: after_value looks for depth 1, the level the closed member sat
    // on.
    after_value();
    return true;
  }
  bool start_array(std::size_t) override {
    // Arrays count as levels too, so the keys of objects in an array directly inside "game" are at
    // depth 4 and are not compared.
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    after_value();
    return true;
  }
  bool key(string_t& name) override {
    if (depth_ == 1 && in_top_object_) last_top_key_ = name;
    if (depth_ == 2 && in_game_ && !game_keys_.insert(name).second) last_game_repeated_ = true;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool value() {
    after_value();
    return true;
  }
  void after_value() {
    // A value directly under the top-level object ends its member; a later
    // object under the same key must not be taken for "game" by mistake.
    if (depth_ == 1) last_top_key_.clear();
  }

  std::size_t depth_ = 0;
  bool in_top_object_ = false;
  bool in_game_ = false;
  std::string last_top_key_;
  std::set<std::string> game_keys_;
  bool last_game_repeated_ = false;
};

bool game_key_repeats(std::string_view bytes) {
  GameKeyRepeatFinder finder;
  // The result is ignored: the bytes come from a Package, which exists only after parse_json
  // accepted them.
  Json::sax_parse(bytes.begin(), bytes.end(), &finder);
  return finder.repeated();
}

std::expected<GameRecord, std::string> game_record_from(const Json& game) {
  const auto missing = [] { return std::unexpected(std::string(kGameRecordMissing)); };
  if (!game.is_object()) return missing();
  GameRecord record;

  const auto files = game.find("validationFiles");
  if (files == game.end() || !files->is_array()) return missing();
  // One entry that is not a text rejects the whole record, while an empty list passes.
  for (const Json& file : *files) {
    if (!file.is_string()) return missing();
    record.validation_files.push_back(file.get<std::string>());
  }

  const auto app_id = game.find("steamAppId");
  if (app_id == game.end() || !app_id->is_string()) return missing();
  record.steam_app_id = app_id->get<std::string>();

  const auto build_id = game.find("buildId");
  // Optional, but when present it must be a text: null fails.
  if (build_id != game.end()) {
    if (!build_id->is_string()) return missing();
    record.build_id = build_id->get<std::string>();
  }
  return record;
}

Json game_section(const Json& package) {
  Json game;  // null unless the top level is an object holding "game"
  if (package.is_object()) {
    const auto it = package.find("game");
    if (it != package.end()) game = *it;
  }
  return game;
}

}  // namespace

std::expected<Package, std::string> Package::parse(std::string bytes) {
  auto value = parse_json(bytes);
  if (!value) return std::unexpected(value.error());
  // The bytes are moved only after parse_json has read them.
  return Package(std::move(bytes), std::move(*value));
}

std::expected<GameRecord, std::string> Package::game_record() const {
  // The tree would hide the clash: with steamAppId given as "1" and then "2" it holds just "2".
  if (game_key_repeats(bytes_)) return std::unexpected(std::string(kGameRecordMissing));
  return game_record_from(game_section(value_));
}

std::string Package::executable() const { return game_executable_text(value_); }

std::optional<std::string> Package::link(std::string_view kind) const { return package_link(value_, kind); }

std::expected<Package, PackageError> read_package(const std::string& assets_folder) {
  auto bytes = read_package_json(assets_folder);
  // The flag is true for any failure to get the bytes, an oversized file included.
  if (!bytes) return std::unexpected(PackageError{bytes.error(), true});
  auto package = Package::parse(std::move(*bytes));
  if (!package) return std::unexpected(PackageError{package.error(), false});
  return std::move(*package);
}

std::expected<GameRecord, std::string> parse_game_record(std::string_view package_bytes) {
  const auto package = Package::parse(std::string(package_bytes));
  if (!package) return std::unexpected(package.error());
  return package->game_record();
}

// Missing and wrongly typed values give the same empty text as an executable given as "".
std::string game_executable_text(const Json& package) {
  if (!package.is_object()) return {};
  const auto game = package.find("game");
  if (game == package.end() || !game->is_object()) return {};
  const auto executable = game->find("executable");
  if (executable == game->end() || !executable->is_string()) return {};
  return executable->get<std::string>();
}

std::optional<std::string> package_link(const Json& package, std::string_view kind) {
  if (!package.is_object()) return std::nullopt;
  const auto links = package.find("links");
  if (links == package.end() || !links->is_object()) return std::nullopt;
  const auto entry = links->find(std::string(kind));
  if (entry == links->end() || !entry->is_string()) return std::nullopt;
  return entry->get<std::string>();
}

}  // namespace installer
