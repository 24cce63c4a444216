// The page's side of the host: one object, window.installer, with
// invoke(command, args) and listen(event, handler), plus start-dragging.
// Messages from the page are JSON texts; answers and events go back as
// calls into the bridge script. Both web view hosts share this protocol.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "text/json.h"

namespace installer::platform {

// The JSON value's copy may allocate; the message is built once per call.
// NOLINTNEXTLINE(bugprone-exception-escape)
struct InvokeMessage {
  std::uint64_t id = 0;
  std::string command;
  Json args;
};
struct StartDraggingMessage {};
struct BadMessage {
  std::string reason;
};

using BridgeMessage = std::variant<InvokeMessage, StartDraggingMessage, BadMessage>;

BridgeMessage parse_bridge_message(std::string_view text);

// Script that settles call `id` with the answer (a value, or an error text).
std::string answer_script(std::uint64_t id, bool ok, const Json& value);

// Script that hands an event to the page's listeners of `event`.
std::string event_script(std::string_view event, const Json& payload);

// The bridge itself, injected into the page before its own scripts run.
// `post` is the JavaScript expression that sends one text to the host.
std::string bridge_script(std::string_view post);

}  // namespace installer::platform
