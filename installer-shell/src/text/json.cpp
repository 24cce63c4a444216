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

// Thrown out of the reader when an array or object opens one level too deep.
struct NestingTooDeep {};

// Offset (from 1) of the bracket that opens level kMaxJsonDepth + 1. Only
// called once the reader has accepted everything before that bracket, so
// the strings met on the way are well formed.
std::size_t too_deep_offset(std::string_view bytes) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return i + 1;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return bytes.size();
}

}  // namespace

std::expected<Json, std::string> parse_json(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    return std::unexpected("syntax error while parsing value - unexpected byte-order mark" + position_text(bytes, 1));
  }
  // The callback sees each array or object as it opens, with the number of
  // levels around it.
  const auto limit_depth = [](int depth, Json::parse_event_t event, Json&) {
    const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    if (opens && static_cast<std::size_t>(depth) >= kMaxJsonDepth) throw NestingTooDeep{};
    return true;
  };
  try {
    return Json::parse(bytes.begin(), bytes.end(), limit_depth);
  } catch (const nlohmann::json::parse_error& error) {
    return std::unexpected(description_of(error) + position_text(bytes, error.byte));
  } catch (const nlohmann::json::out_of_range& error) {
    // A number too large for a double ("1e999") is refused by the reader
    // with the number's text but without its place; the place is the
    // first stretch of the input equal to that text.
    const std::string what = error.what();
    const std::size_t open = what.find('\'');
    const std::size_t close = what.rfind('\'');
    const std::string number = open < close ? what.substr(open + 1, close - open - 1) : std::string();
    const std::size_t at = number.empty() ? std::string_view::npos : bytes.find(number);
    const std::size_t prefix_end = what.find("] ");
    return std::unexpected((prefix_end == std::string::npos ? what : what.substr(prefix_end + 2)) +
                           position_text(bytes, at == std::string_view::npos ? bytes.size() : at + 1));
  } catch (const NestingTooDeep&) {
    return std::unexpected("nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels" +
                           position_text(bytes, too_deep_offset(bytes)));
  }
}

}  // namespace installer
