// JSON values as the shell reads and sends them. Objects keep their member
// order, so records sent to the page (EngineResult, progress) go out in the
// order they were built.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace installer {

using Json = nlohmann::ordered_json;

// Arrays and objects nest at most this deep in any JSON the shell reads.
// Value trees are copied and written out recursively, so a deeper document
// would exhaust the thread's stack; real documents nest a few levels.
inline constexpr std::size_t kMaxJsonDepth = 128;

// Parses one JSON document. On failure the text is the reader's
// description followed by " at line {line} column {column}". A byte-order
// mark is not skipped: it is a syntax error at line 1 column 1. Nesting
// deeper than kMaxJsonDepth is an error at the first bracket too many.
// When a member name repeats in one object, the later value is kept.
std::expected<Json, std::string> parse_json(std::string_view bytes);

}  // namespace installer
