/*
 * Copies the options into a Session built by the caller, leaving its other fields alone.
 */
#include "kernel/session.h"

namespace installer {

void fill_session(const RunOptions& options, Session& session) { session.options = options; }

}  // namespace installer
