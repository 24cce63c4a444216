/*
 * Checks how the capture time limit is read from an optional text and how its expiry is worded in
 * Russian, without capturing anything.
 */
#include "platform/screen_capture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace installer::platform {
namespace {

TEST(CaptureTimeLimit, TakesWholeSecondsWithinTheDefaultAndIgnoresAnythingElse) {
  struct Case {
    std::optional<std::string_view> value;
    long long seconds;
  };
  // The whole text must be a number from 1 to 60. Anything else falls back to 60 and is neither
  // trimmed nor clamped: "0" gives 60, not 1. The twenty nines exceed even an unsigned 64-bit
  // integer.
  const Case cases[] = {
      {std::nullopt, 60},
      {"1", 1},
      {"5", 5},
      {"60", 60},
      {"0", 60},
      {"61", 60},
      {"-3", 60},
      {"", 60},
      {" 5", 60},
      {"5 ", 60},
      {"5s", 60},
      {"2.5", 60},
      {"99999999999999999999", 60},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(capture_time_limit(c.value).count(), c.seconds) << (c.value ? *c.value : "(unset)");
  }
}

// The noun's form follows the last digit, so 21 goes with 1; 11 and 12 are exceptions and take the
// same form as 60.
TEST(CaptureTimeLimit, SaysHowLongThePageHadInRussian) {
  EXPECT_EQ(capture_timed_out_text(std::chrono::seconds(60)), "Страница не запросила захват экрана за 60 секунд");
  EXPECT_EQ(capture_timed_out_text(std::chrono::seconds(1)), "Страница не запросила захват экрана за 1 секунду");
  EXPECT_EQ(capture_timed_out_text(std::chrono::seconds(3)), "Страница не запросила захват экрана за 3 секунды");
  EXPECT_EQ(capture_timed_out_text(std::chrono::seconds(11)), "Страница не запросила захват экрана за 11 секунд");
  EXPECT_EQ(capture_timed_out_text(std::chrono::seconds(21)), "Страница не запросила захват экрана за 21 секунду");
  EXPECT_EQ(capture_timed_out_text(std::chrono::seconds(12)), "Страница не запросила захват экрана за 12 секунд");
}

}  // namespace
}  // namespace installer::platform
