#include "platform/page/page_messages.h"

#include <variant>

#include "platform/page/page_bridge.h"

namespace installer::platform {

void route_page_message(std::string_view text, const PageMessageTargets& targets) {
  const BridgeMessage message = parse_bridge_message(text);
  if (std::holds_alternative<StartDraggingMessage>(message)) {
    if (targets.start_dragging) targets.start_dragging();
    return;
  }
  const auto* invoke = std::get_if<InvokeMessage>(&message);
  if (invoke == nullptr || targets.handlers == nullptr || !targets.handlers->on_page_call) return;
  const std::uint64_t id = invoke->id;
  targets.handlers->on_page_call(invoke->command, invoke->args, *targets.window,
                                 [run_script = targets.run_script, id](bool ok, const installer::Json& answer) {
                                   run_script(answer_script(id, ok, answer));
                                 });
}

}  // namespace installer::platform
