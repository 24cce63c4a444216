// The page's event sink as tests and benchmarks stand it in: one that drops
// every event, and one that keeps them in order (from any thread).
#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/page_output.h"
#include "text/json.h"

namespace installer::test_support {

class NoEvents final : public platform::EventSink {
 public:
  void emit(std::string_view, const Json&) override {}
};

class RecordingEvents final : public platform::EventSink {
 public:
  RecordingEvents() = default;
  // With a gate folder it also leaves "seen-<n>" there once it holds n
  // events, for a scripted engine that waits on it ("wait-file seen-<n>")
  // before writing its next line.
  explicit RecordingEvents(std::filesystem::path gate_folder);

  void emit(std::string_view event, const Json& payload) override;

  // The events so far: name and payload.
  std::vector<std::pair<std::string, Json>> events() const;
  // The same, each as "<name> <payload as JSON>".
  std::vector<std::string> lines() const;
  // The phases of the progress events, in order.
  std::vector<std::string> phases() const;
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, Json>> events_;
  std::filesystem::path gate_folder_;
};

}  // namespace installer::test_support
