// What the window commands answer: null once the window did what was asked,
// else the window's own text.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "kernel/command_context.h"

namespace installer {

inline constexpr std::string_view kNoCallingWindow = "no calling window";

inline CommandAnswer window_answer(const std::expected<void, std::string>& outcome) {
  if (!outcome) return std::unexpected(outcome.error());
  return Json(nullptr);
}

}  // namespace installer
