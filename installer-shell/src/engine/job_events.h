// Progress events of one engine job, told apart from those of other jobs.
//
// Several engine jobs can report at once: a superseded inspection keeps
// running while the next one, or an installation, starts. The page gives
// each job a token of its own; every event of that job carries it back as
// the member "job", after the members the event already has. Without a
// token the events pass unchanged.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/page_output.h"
#include "text/json.h"

namespace installer {

class JobTaggedEvents final : public platform::EventSink {
 public:
  JobTaggedEvents(platform::EventSink& events, std::optional<std::string> job)
      : events_(events), job_(std::move(job)) {}

  void emit(std::string_view event, const Json& payload) override;

 private:
  platform::EventSink& events_;
  std::optional<std::string> job_;
};

}  // namespace installer
