#include "platform/page/page_bridge.h"

namespace installer::platform {
namespace {

// JSON is a JavaScript expression; only the two line separators need
// escaping for engines older than ES2019. nlohmann escapes no U+2028/2029,
// so replace their UTF-8 bytes.
std::string script_literal(const Json& value) {
  std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 3, "\xE2\x80\xA8") == 0) {
      out += "\\u2028";
      i += 2;
    } else if (text.compare(i, 3, "\xE2\x80\xA9") == 0) {
      out += "\\u2029";
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

BridgeMessage parse_bridge_message(std::string_view text) {
  const auto parsed = parse_json(text);
  if (!parsed) return BadMessage{parsed.error()};
  const Json& message = *parsed;
  if (!message.is_object()) return BadMessage{"not a JSON object"};
  const auto kind = message.find("kind");
  if (kind == message.end() || !kind->is_string()) return BadMessage{"no kind"};
  if (*kind == "start-dragging") return StartDraggingMessage{};
  if (*kind != "invoke") return BadMessage{"unknown kind"};
  const auto id = message.find("id");
  const auto command = message.find("command");
  if (id == message.end() || !id->is_number_unsigned() || command == message.end() || !command->is_string()) {
    return BadMessage{"malformed invoke"};
  }
  InvokeMessage invoke;
  invoke.id = id->get<std::uint64_t>();
  invoke.command = command->get<std::string>();
  const auto args = message.find("args");
  invoke.args = args == message.end() ? Json::object() : *args;
  return invoke;
}

std::string answer_script(std::uint64_t id, bool ok, const Json& value) {
  return "window.__installerBridge&&window.__installerBridge.settle(" + std::to_string(id) + "," +
         (ok ? "true" : "false") + "," + script_literal(value) + ");";
}

std::string event_script(std::string_view event, const Json& payload) {
  return "window.__installerBridge&&window.__installerBridge.deliver(" + script_literal(Json(std::string(event))) +
         "," + script_literal(payload) + ");";
}

std::string bridge_script(std::string_view post) {
  return R"JS((function () {
  'use strict';
  if (window.installer) return;
  const post = (text) => { )JS" +
         std::string(post) + R"JS((text); };
  const pending = new Map();
  const listeners = new Map();
  let nextId = 1;
  let nextListener = 1;
  const internal = {
    settle(id, ok, value) {
      const call = pending.get(id);
      if (!call) return;
      pending.delete(id);
      if (ok) call.resolve(value); else call.reject(value);
    },
    deliver(event, payload) {
      const handlers = listeners.get(event);
      if (!handlers) return;
      for (const handler of Array.from(handlers.values())) {
        try { handler({ event, payload }); } catch (e) { setTimeout(() => { throw e; }); }
      }
    },
  };
  Object.defineProperty(window, '__installerBridge', { value: Object.freeze(internal) });
  const api = {
    invoke(command, args) {
      return new Promise((resolve, reject) => {
        const id = nextId++;
        pending.set(id, { resolve, reject });
        try {
          post(JSON.stringify({ kind: 'invoke', id, command: String(command), args: args === undefined ? {} : args }));
        } catch (e) {
          pending.delete(id);
          reject(String(e));
        }
      });
    },
    listen(event, handler) {
      const id = nextListener++;
      if (!listeners.has(event)) listeners.set(event, new Map());
      listeners.get(event).set(id, handler);
      return Promise.resolve(() => {
        const handlers = listeners.get(event);
        if (handlers) handlers.delete(id);
      });
    },
    startDragging() {
      post(JSON.stringify({ kind: 'start-dragging' }));
      return Promise.resolve();
    },
  };
  Object.defineProperty(window, 'installer', { value: Object.freeze(api) });
})();
)JS";
}

}  // namespace installer::platform
