// The game record over package.json bytes: either a record or one of the
// two errors (the reader's text, or the missing-markers text), and the
// record's fields are exactly the strings the document holds.
#include <cstdint>

#include "fuzz_check.h"
#include "kernel/package.h"
#include "text/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = installer::fuzz::bytes_of(data, size);
  const auto record = installer::parse_game_record(bytes);
  const auto document = installer::parse_json(bytes);
  if (!document) {
    FUZZ_CHECK(!record && record.error() == document.error());
    return 0;
  }
  if (!record) {
    FUZZ_CHECK(record.error() == installer::kGameRecordMissing);
    return 0;
  }
  const installer::Json& game = document->at("game");
  FUZZ_CHECK(game.at("steamAppId") == record->steam_app_id);
  FUZZ_CHECK(game.at("validationFiles").size() == record->validation_files.size());
  for (std::size_t k = 0; k < record->validation_files.size(); ++k) {
    FUZZ_CHECK(game.at("validationFiles")[k] == record->validation_files[k]);
  }
  FUZZ_CHECK(record->build_id == game.value("buildId", std::string()));
  return 0;
}
