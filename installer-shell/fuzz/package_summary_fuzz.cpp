// package.json bytes through the reader and the package summary: either the
// reader's error text with its position, or a summary that writes out and
// reads back to the same value; nothing thrown, no stack exhausted.
#include <cstdint>

#include "fuzz_check.h"
#include "kernel/package_info.h"
#include "kernel/session.h"
#include "text/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = installer::fuzz::bytes_of(data, size);
  auto package = installer::parse_json(bytes);
  if (!package) {
    FUZZ_CHECK(package.error().find(" at line ") != std::string::npos);
    FUZZ_CHECK(package.error().find(" column ") != std::string::npos);
    return 0;
  }
  static const installer::Session session;
  const auto summary = installer::package_summary(std::move(*package), bytes.substr(0, 16), session);
  if (!summary) {
    FUZZ_CHECK(summary.error() == installer::kPackageNotObject);
    return 0;
  }
  FUZZ_CHECK(summary->is_object() && summary->contains("artwork"));
  const std::string text = summary->dump(-1, ' ', false, installer::Json::error_handler_t::replace);
  const auto again = installer::parse_json(text);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(again->dump(-1, ' ', false, installer::Json::error_handler_t::replace) == text);
  return 0;
}
