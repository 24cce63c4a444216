/*
 * Forwards events to the wrapped sink, setting the token on a copy; payloads that are not objects
 * go unchanged.
 */
#include "engine/job_events.h"

#include "kernel/page_protocol.h"

namespace installer {

void JobTaggedEvents::emit(std::string_view event, const Json& payload) {
  if (!job_ || !payload.is_object()) {
    events_.emit(event, payload);
    return;
  }
  Json tagged = payload;
  tagged[std::string(page_protocol::progress_members::kJob)] = *job_;
  events_.emit(event, tagged);
}

}  // namespace installer
