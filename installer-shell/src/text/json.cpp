#include "text/json.h"

namespace installer {
namespace {

std::string position_text(std::string_view bytes, std::size_t offset) {
  // `offset` counts the bytes read up to and including the offending one;
  // line and column (both from 1) are those of that byte.
  std::size_t line = 1;
  std::size_t column = 1;
  const std::size_t end = std::min(offset > 0 ? offset - 1 : 0, bytes.size());
  for (std::size_t i = 0; i < end; ++i) {
    if (bytes[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// nlohmann's message is "[json.exception.parse_error.101] parse error at
// line L, column C: {description}"; the position is replaced by ours.
std::string description_of(const nlohmann::json::parse_error& error) {
  std::string what = error.what();
  const auto colon = what.find(": ");
  std::string description = colon == std::string::npos ? what : what.substr(colon + 2);
  return description;
}

}  // namespace

std::expected<Json, std::string> parse_json(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    return std::unexpected("syntax error while parsing value - unexpected byte-order mark" + position_text(bytes, 1));
  }
  try {
    return Json::parse(bytes.begin(), bytes.end());
  } catch (const nlohmann::json::parse_error& error) {
    return std::unexpected(description_of(error) + position_text(bytes, error.byte));
  }
}

}  // namespace installer
