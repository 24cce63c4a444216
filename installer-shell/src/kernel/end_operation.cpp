/*
 * Answers whether a silent engine is being ended; with no operation running, && skips request_end
 * and gives false.
 */
#include "kernel/end_operation.h"

#include "kernel/page_commands.h"

namespace installer {

CommandAnswer end_operation(Session& session) {
  return Json(session.busy.load() && session.engine_watch.request_end());
}

CommandAnswer end_operation(const page_protocol::EndOperation::Args& /*args*/, CommandContext& context) {
  return end_operation(context.session);
}

}  // namespace installer
