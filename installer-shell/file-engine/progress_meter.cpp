/*
 * Adds up finished work and passes it, capped and scaled, to a callback; nothing here locks, so
 * threads sharing a meter must take turns.
 */
#include "progress_meter.h"

#include <algorithm>
#include <utility>

namespace file_engine {

// `line` is kept by reference and must outlive the meter. A total of 2^32 gets a shift of 1 and is
// reported as 2^31.
ProgressMeter::ProgressMeter(const ProgressLine& line, std::string phase, std::uint64_t total, Clock clock)
    : line_(line), phase_(std::move(phase)), total_(total), clock_(std::move(clock)) {
  while ((total_ >> shift_) > 0xFFFFFFFFULL) ++shift_;
  write(true, 0);
}

void ProgressMeter::add(std::uint64_t amount) {
  done_ += amount;
  write(false, 0);
}

void ProgressMeter::show(std::uint64_t under_way) { write(false, under_way); }

void ProgressMeter::finish() {
  done_ = total_;
  write(true, 0);
}

void ProgressMeter::write(bool always, std::uint64_t under_way) {
  const auto now = clock_();
  if (!always && now - last_ < std::chrono::milliseconds(40)) return;
  last_ = now;
  // Bytes under way can overshoot the total if a file grew since it was measured; the cap keeps
  // completed from passing total.
  const std::uint64_t done = std::min(done_ + under_way, total_);
  line_(phase_, static_cast<std::uint32_t>(done >> shift_), static_cast<std::uint32_t>(total_ >> shift_));
}

}  // namespace file_engine
