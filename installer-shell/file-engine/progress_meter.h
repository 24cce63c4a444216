// The page's bar for one phase of a job, weighted by bytes so that a large
// file moves it while it is copied; written at most every 40 ms (the shell
// reads progress.log every 100 ms), the first and the last time always.
// Totals beyond 32 bits are scaled down by powers of two.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace file_engine {

using ProgressLine = std::function<void(const std::string& phase, std::uint32_t completed, std::uint32_t total)>;
using Clock = std::function<std::chrono::steady_clock::time_point()>;

class ProgressMeter {
 public:
  ProgressMeter(
      const ProgressLine& line, std::string phase, std::uint64_t total,
      Clock clock = [] { return std::chrono::steady_clock::now(); });
  // Work done and finished with.
  void add(std::uint64_t amount);
  // Work under way beyond what was added: the bytes of the file being copied.
  void show(std::uint64_t under_way);
  void finish();

 private:
  void write(bool always, std::uint64_t under_way);

  const ProgressLine& line_;
  std::string phase_;
  std::uint64_t total_;
  Clock clock_;
  std::uint64_t done_ = 0;
  unsigned shift_ = 0;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace file_engine
