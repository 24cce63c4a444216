#include "kernel/close_window.h"

#include "kernel/page_commands.h"
#include "kernel/window_answer.h"

namespace installer {

// Refused while an operation runs; otherwise closes the calling window.
CommandAnswer close_window(const page_protocol::CloseWindow::Args& /*args*/, CommandContext& context) {
  if (context.session.busy.load()) return std::unexpected(std::string(kWaitForOperation));
  if (context.window == nullptr) return std::unexpected(std::string(kNoCallingWindow));
  return window_answer(context.window->close());
}

bool close_request_allowed(const Session& session) { return !session.busy.load(); }

}  // namespace installer
