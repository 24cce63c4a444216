#include "engine/restart_elevated.h"

#include <gtest/gtest.h>

#include "engine/run_operation.h"
#include "platform/elevation.h"

namespace installer {
namespace {

struct PromptStandIn {
  static PromptStandIn with(bool available, bool elevated, std::expected<void, std::string> answer = {}) {
    PromptStandIn prompt;
    prompt.available = available;
    prompt.elevated = elevated;
    prompt.answer = std::move(answer);
    return prompt;
  }

  bool available = true;
  bool elevated = false;
  std::expected<void, std::string> answer{};
  int prompts = 0;

  ElevationServices services() {
    return {[this] { return available; }, [this] { return elevated; },
            [this] {
              ++prompts;
              return answer;
            }};
  }
};

TEST(RestartElevated, AsksOnceWhenItMayAndPassesARefusalOn) {
  struct Case {
    const char* name;
    PromptStandIn prompt;
    bool busy;
    bool preview;
    std::optional<std::string> error;
    int prompts;
  };
  const std::string refused(platform::kElevationRefused);
  const Case cases[] = {
      {"restarted", PromptStandIn::with(true, false), false, false, std::nullopt, 1},
      {"refused prompt", PromptStandIn::with(true, false, std::unexpected(refused)), false, false, refused, 1},
      {"other failure", PromptStandIn::with(true, false, std::unexpected(std::string("x (os error 2)"))), false, false,
       "x (os error 2)", 1},
      {"already elevated", PromptStandIn::with(true, true), false, false, std::string(kAlreadyElevated), 0},
      {"no elevation here", PromptStandIn::with(false, false), false, false,
       std::string(platform::kElevationUnavailable), 0},
      {"operation running", PromptStandIn::with(true, false), true, false, std::string(kOperationRunning), 0},
      {"preview run", PromptStandIn::with(true, false), false, true, std::string(platform::kElevationUnavailable), 0},
  };
  for (const Case& c : cases) {
    Session session;
    session.busy = c.busy;
    session.options.preview = c.preview;
    PromptStandIn prompt = c.prompt;
    const auto answer = restart_elevated(session, prompt.services());
    EXPECT_EQ(prompt.prompts, c.prompts) << c.name;
    if (c.error) {
      ASSERT_FALSE(answer.has_value()) << c.name;
      EXPECT_EQ(answer.error(), *c.error) << c.name;
    } else {
      ASSERT_TRUE(answer.has_value()) << c.name;
      EXPECT_TRUE(answer->is_null());
    }
  }
}

}  // namespace
}  // namespace installer
