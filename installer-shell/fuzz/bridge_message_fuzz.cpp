// The page bridge's message reader over any text: a message of one of the
// three kinds, never an exception; an invoke's arguments write out and
// read back, and its answer script is built.
#include <cstdint>

#include "fuzz_check.h"
#include "platform/page/page_bridge.h"
#include "text/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = installer::fuzz::bytes_of(data, size);
  const installer::platform::BridgeMessage message = installer::platform::parse_bridge_message(text);
  if (const auto* invoke = std::get_if<installer::platform::InvokeMessage>(&message)) {
    const std::string args = invoke->args.dump(-1, ' ', false, installer::Json::error_handler_t::replace);
    FUZZ_CHECK(installer::parse_json(args).has_value());
    const std::string script = installer::platform::answer_script(invoke->id, true, invoke->args);
    FUZZ_CHECK(script.find('\n') == std::string::npos);
  } else if (const auto* bad = std::get_if<installer::platform::BadMessage>(&message)) {
    FUZZ_CHECK(!bad->reason.empty());
  }
  return 0;
}
