/*
 * Keeps each event in arrival order behind one mutex and hands readers copies, so a test may look
 * while other threads still emit.
 */
#include "support/event_sinks.h"

#include <fstream>

namespace installer::test_support {

RecordingEvents::RecordingEvents(std::filesystem::path gate_folder) : gate_folder_(std::move(gate_folder)) {}

void RecordingEvents::emit(std::string_view event, const Json& payload) {
  const std::lock_guard lock(mutex_);
  events_.emplace_back(std::string(event), payload);
  // Done under the lock, after the event is stored: the first event makes "seen-1", and two
  // threads cannot name the same count.
  if (!gate_folder_.empty()) std::ofstream(gate_folder_ / ("seen-" + std::to_string(events_.size())));
}

std::vector<std::pair<std::string, Json>> RecordingEvents::events() const {
  const std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::string> RecordingEvents::lines() const {
  std::vector<std::string> lines;
  // events() takes the lock itself; locking here as well would lock a non-recursive mutex twice.
  for (const auto& [name, payload] : events()) lines.push_back(name + " " + payload.dump());
  return lines;
}

std::vector<std::string> RecordingEvents::phases() const {
  std::vector<std::string> phases;
  for (const auto& [name, payload] : events()) {
    if (name == "installer-progress") phases.push_back(payload.at("phase").get<std::string>());
  }
  return phases;
}

std::size_t RecordingEvents::size() const {
  const std::lock_guard lock(mutex_);
  return events_.size();
}

}  // namespace installer::test_support
