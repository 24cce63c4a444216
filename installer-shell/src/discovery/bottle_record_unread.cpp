// Where Bottles does not run (Windows), no bottle record is read.
#include "discovery/bottles_store.h"

namespace installer {

std::optional<BottleRecord> parse_bottle_record(std::string_view /*bytes*/) { return std::nullopt; }

std::optional<std::string> parse_bottles_data_path(std::string_view /*bytes*/) { return std::nullopt; }

std::optional<std::string> parse_bottle_placeholder(std::string_view /*bytes*/) { return std::nullopt; }

}  // namespace installer
