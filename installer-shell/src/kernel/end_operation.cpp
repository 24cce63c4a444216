#include "kernel/end_operation.h"

namespace installer {

CommandAnswer end_operation(Session& session) {
  return Json(session.busy.load() && session.engine_watch.request_end());
}

}  // namespace installer
