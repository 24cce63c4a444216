/*
 * Settles how long a screenshot run may wait and words the line printed when that time runs out.
 * The environment reader hands over the raw text, or nullopt when the variable is unset, so both
 * cases share one fallback.
 */
#include "platform/screen_capture.h"

#include <charconv>
#include <cstdlib>

namespace installer::platform {

std::chrono::seconds capture_time_limit(std::optional<std::string_view> variable) {
  if (!variable) return kCaptureTimeLimit;
  long long seconds = 0;
  const char* end = variable->data() + variable->size();
  const auto [stop, error] = std::from_chars(variable->data(), end, seconds);
  // from_chars skips no blanks, and stop != end refuses a tail: "30s" gives 60, not 30.
  if (error != std::errc{} || stop != end || seconds < 1 || seconds > kCaptureTimeLimit.count()) {
    return kCaptureTimeLimit;
  }
  return std::chrono::seconds(seconds);
}

std::chrono::seconds capture_time_limit_from_environment() {
  const char* value = std::getenv(std::string(kCaptureLimitVariable).c_str());
  if (value == nullptr) return capture_time_limit(std::nullopt);
  return capture_time_limit(std::string_view(value));
}

std::string capture_timed_out_text(std::chrono::seconds limit) {
  const long long n = limit.count();
  // Russian agreement: 1, 21 секунду; 2-4, 22-24 секунды; 5-20, 25-30 секунд.
  const char* word = "секунд";
  // 21 takes this form; 11 does not, as 11 % 100 is 11.
  if (n % 10 == 1 && n % 100 != 11) {
    word = "секунду";
  } else if (n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 12 || n % 100 > 14)) {
    word = "секунды";
  }
  return "Страница не запросила захват экрана за " + std::to_string(n) + " " + word;
}

}  // namespace installer::platform
