#include "engine/job_events.h"

namespace installer {

void JobTaggedEvents::emit(std::string_view event, const Json& payload) {
  if (!job_ || !payload.is_object()) {
    events_.emit(event, payload);
    return;
  }
  Json tagged = payload;
  tagged["job"] = *job_;
  events_.emit(event, tagged);
}

}  // namespace installer
