/*
 * Minimizes or closes the calling window, and refuses to close it while the Session's busy flag is
 * set, whoever asks: page or system.
 */
#include "kernel/close_and_minimize_window.h"

namespace installer {
namespace {

CommandAnswer null_or_error(std::expected<void, std::string> outcome) {
  if (!outcome) return std::unexpected(outcome.error());
  return Json(nullptr);
}

}  // namespace

CommandAnswer minimize_window(CommandContext& context) {
  if (context.window == nullptr) return std::unexpected(std::string("no calling window"));
  return null_or_error(context.window->minimize());
}

// The busy check comes first, so a running operation is the reason given even without a window.
CommandAnswer close_window(CommandContext& context) {
  if (context.session.busy.load()) return std::unexpected(std::string(kWaitForOperation));
  if (context.window == nullptr) return std::unexpected(std::string("no calling window"));
  return null_or_error(context.window->close());
}

bool close_request_allowed(const Session& session) { return !session.busy.load(); }

}  // namespace installer
