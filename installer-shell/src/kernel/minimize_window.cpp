/*
 * Answers the page's minimize command by acting on the calling window, or with kNoCallingWindow
 * when the context carries none.
 */
#include "kernel/page_commands.h"

#include "kernel/window_answer.h"

namespace installer {

CommandAnswer minimize_window(const page_protocol::MinimizeWindow::Args& /*args*/, CommandContext& context) {
  if (context.window == nullptr) return std::unexpected(std::string(kNoCallingWindow));
  return window_answer(context.window->minimize());
}

}  // namespace installer
