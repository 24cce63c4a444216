#include "engine/engine_rights.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/elevation.h"
#include "platform/files.h"
#include "program_image_fixture.h"
#include "support/event_sinks.h"
#include "support/test_folder.h"

namespace installer {
namespace {

using test_support::NoEvents;

TEST(RightsRefusal, DecidesFromTheFacts) {
  struct Case {
    const char* name;
    RightsFacts facts;
    std::optional<std::string_view> refusal;
  };
  const Case cases[] = {
      {"nothing asked", {"install", true, false, false, true}, std::nullopt},
      {"program asks, install", {"install", true, false, true, true}, kInstallNeedsAdministrator},
      {"program asks, removal", {"uninstall", true, false, true, std::nullopt}, kRemovalNeedsAdministrator},
      {"program asks, inspection", {"inspect", true, false, true, std::nullopt}, kInspectionNeedsAdministrator},
      {"protected folder, install", {"install", true, false, false, false}, kProtectedFolderForInstall},
      {"protected folder, removal", {"uninstall", true, false, false, false}, kProtectedFolderForRemoval},
      {"folder not told", {"install", true, false, false, std::nullopt}, std::nullopt},
      {"elevated", {"install", true, true, true, false}, std::nullopt},
      {"no elevation, folder refused", {"install", false, false, false, false}, kFolderNotWritable},
      {"no elevation, removal refused", {"uninstall", false, false, false, false}, kFolderNotWritable},
      // Without elevation a program that asks is left to its own start.
      {"no elevation, program asks", {"install", false, false, true, true}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto refusal = rights_refusal(c.facts);
    EXPECT_EQ(refusal.has_value(), c.refusal.has_value()) << c.name;
    if (refusal && c.refusal) {
      EXPECT_EQ(*refusal, *c.refusal) << c.name;
    }
  }
}

// The page offers the restart for exactly the texts with this ending.
TEST(RightsRefusal, EveryElevationTextEndsAlikeAndTheRefusalDoesNot) {
  for (const std::string_view text :
       {kInstallNeedsAdministrator, kRemovalNeedsAdministrator, kInspectionNeedsAdministrator,
        kProtectedFolderForInstall, kProtectedFolderForRemoval}) {
    EXPECT_TRUE(text.ends_with(kAdministratorNeededEnding)) << text;
  }
  EXPECT_FALSE(kFolderNotWritable.ends_with(kAdministratorNeededEnding));
}

TEST(StartNeedsElevation, OnlyTheEngineStartRefusedWith740) {
  const std::string start = std::string(kEngineStartFailed);
  EXPECT_TRUE(start_needs_elevation(start + "The requested operation requires elevation. (os error 740)"));
  EXPECT_FALSE(start_needs_elevation(start + "Access is denied. (os error 5)"));
  EXPECT_FALSE(start_needs_elevation(start + "x (os error 7400)"));
  EXPECT_FALSE(start_needs_elevation("Файл result.ini: x (os error 740)"));
  EXPECT_FALSE(start_needs_elevation(""));
}

struct RightsRun {
  bool available = true;
  bool elevated = false;
  std::expected<EngineResult, std::string> outcome = EngineResult{};
  std::vector<EngineRequest> started{};

  std::expected<EngineResult, std::string> run(const EngineRequest& request) {
    ElevationServices elevation;
    elevation.available = [this] { return available; };
    elevation.elevated = [this] { return elevated; };
    const auto jobs = with_rights_check(
        [this](platform::EventSink&, const EngineRequest& asked) -> std::expected<EngineResult, std::string> {
          started.push_back(asked);
          return outcome;
        },
        elevation);
    NoEvents events;
    return jobs(events, request);
  }
};

EngineRequest job(std::string engine, std::string operation, std::string game_folder) {
  EngineRequest request;
  request.engine = std::move(engine);
  request.operation = std::move(operation);
  request.game_folder = std::move(game_folder);
  return request;
}

RightsRun rights(bool available, bool elevated, std::expected<EngineResult, std::string> outcome = EngineResult{}) {
  RightsRun run;
  run.available = available;
  run.elevated = elevated;
  run.outcome = std::move(outcome);
  return run;
}

class WithRightsCheck : public ::testing::Test {
 protected:
  installer::test_support::TestFolder folder_{"rights"};

  std::string program(std::string_view name, bool is_32_bit, const std::optional<std::string>& manifest) {
    const auto path = folder_.path() / name;
    EXPECT_TRUE(platform::write_file(path, installer::testing::program_image(is_32_bit, manifest)));
    return platform::path_text(path);
  }
  std::string game() const { return platform::path_text(folder_.path()); }
};

TEST_F(WithRightsCheck, AnEngineThatAsksIsNeverStartedUnelevated) {
  const std::string engine =
      program("engine.exe", false, installer::testing::manifest_with_level("requireAdministrator"));
  for (const std::string_view operation : {"inspect", "install", "uninstall"}) {
    RightsRun run;
    const auto answer = run.run(job(engine, std::string(operation), game()));
    ASSERT_FALSE(answer.has_value()) << operation;
    EXPECT_EQ(answer.error(), administrator_needed_text(operation));
    EXPECT_TRUE(run.started.empty());
  }
  RightsRun elevated = rights(true, true);
  EXPECT_TRUE(elevated.run(job(engine, "install", game())).has_value());
  EXPECT_EQ(elevated.started.size(), 1u);
}

TEST_F(WithRightsCheck, TheNameRuleAppliesToBare32BitRemovalWorkers) {
  const std::string worker = program("worker-uninstall.exe", true, std::nullopt);
  RightsRun run;
  const auto answer = run.run(job(worker, "uninstall", game()));
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), kRemovalNeedsAdministrator);
  const std::string wide_worker = program("x64-worker-uninstall.exe", false, std::nullopt);
  RightsRun wide;
  EXPECT_TRUE(wide.run(job(wide_worker, "uninstall", game())).has_value());
}

TEST_F(WithRightsCheck, AStartRefusedFor740BecomesTheRestartText) {
  const std::string engine = program("engine.exe", false, std::nullopt);
  const std::string refused =
      std::string(kEngineStartFailed) + "The requested operation requires elevation. (os error 740)";
  RightsRun run = rights(true, false, std::unexpected(refused));
  const auto answer = run.run(job(engine, "install", game()));
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), kInstallNeedsAdministrator);
  EXPECT_EQ(run.started.size(), 1u);
  // Elevated, or where the system has no elevation, the start's own text stays.
  RightsRun elevated = rights(true, true, std::unexpected(refused));
  EXPECT_EQ(elevated.run(job(engine, "install", game())).error(), refused);
  RightsRun no_elevation = rights(false, false, std::unexpected(refused));
  EXPECT_EQ(no_elevation.run(job(engine, "install", game())).error(), refused);
}

TEST_F(WithRightsCheck, OrdinaryEnginesAndFoldersRunAsBefore) {
  for (const bool available : {true, false}) {
    RightsRun run = rights(available, false);
    const auto answer = run.run(job(game() + "/missing-engine", "install", game()));
    EXPECT_TRUE(answer.has_value());
    EXPECT_EQ(run.started.size(), 1u);
    // A folder that is not there is the engine's to report.
    RightsRun missing = rights(available, false);
    EXPECT_TRUE(missing.run(job("x", "install", game() + "/none")).has_value());
  }
}

}  // namespace
}  // namespace installer
