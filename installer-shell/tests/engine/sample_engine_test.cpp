// The sample engine and package through run_operation: install, inspect
// and remove the translation in a copy of the sample game.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>

#include "engine/run_operation.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "platform/temp_files.h"
#include "support/event_sinks.h"
#include "support/job_folders.h"
#include "support/test_folder.h"

namespace installer {
namespace {

using test_support::RecordingEvents;

namespace fs = std::filesystem;
using test_support::job_folders;

// relative path -> bytes, for every file below the folder.
std::map<std::string, std::string> tree(const fs::path& folder) {
  // The map is keyed by path, so two trees compare equal whatever order the iterator visits the
  // entries in.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // The generic form puts forward slashes in the key on Windows too, so lookups such as
    // "data/text/ui.txt" work on both kinds of system.
    const std::string name = platform::path_text(fs::relative(entry.path(), folder).generic_u8string());
    // A folder is an entry too, with a marker in place of bytes, so an empty folder left behind
    // makes two trees differ. An unreadable file makes value() throw instead of giving an
    // incomplete tree.
    files[name] = entry.is_regular_file() ? platform::read_file(entry.path()).value() : std::string("<folder>");
  }
  return files;
}

// Gives each test its own copy of the sample game to change. run() goes through run_operation with
// the session, while inspect() calls the engine job directly, and both report to sink_. Tests
// compare the folder with pristine_, the tree taken before the engine touched it.
class SampleEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sample paths are joined to the current folder, so relative ones resolve only when the
    // test is started from the folder they are relative to.
    fs::copy(fs::current_path() / SAMPLE_GAME, game_, fs::copy_options::recursive);
    pristine_ = tree(game_);
    session_.options.assets_folder = platform::path_text(fs::current_path() / SAMPLE_PACKAGE);
    session_.options.engine = platform::path_text(fs::current_path() / SAMPLE_ENGINE);
    // Taken before a job can start, so that TearDown leaves alone the job folders that were there
    // already.
    jobs_before_ = job_folders();
  }
  void TearDown() override {
    std::error_code ignored;
    // Failed jobs leave their folders; this test's are of no further use.
    for (const auto& folder : job_folders()) {
      if (!jobs_before_.contains(folder)) fs::remove_all(folder, ignored);
    }
  }

  // Expects an answer, not a success: a refused operation also comes back as Json, with "error" in
  // its status, so the caller has to check the status itself.
  Json run(const std::string& operation, const std::string& gender, bool backup) {
    const auto answer = run_operation(
        session_, sink_, {operation, platform::path_text(game_), gender, backup},
        [](platform::EventSink& events, const EngineRequest& request) { return run_engine_job(events, request); },
        system_services(nullptr).processes);
    EXPECT_TRUE(answer) << answer.error();
    // The session must be free again once run_operation returns, because several tests run a
    // second operation on the same session.
    EXPECT_FALSE(session_.busy.load());
    return answer.value_or(Json());
  }

  // Passes the engine a request without the session, so an inspection between two runs leaves the
  // remembered installed folder as it was.
  Json inspect() {
    const auto result =
        run_engine_job(sink_, {*session_.options.engine, "inspect", platform::path_text(game_), "", false, false});
    EXPECT_TRUE(result) << result.error();
    return result ? result->to_json() : Json();
  }

  std::string translated(const std::string& layer, const std::string& file) {
    return platform::read_file(fs::current_path() / SAMPLE_PACKAGE / "translation" / layer / platform::to_path(file))
        .value();
  }

  test_support::TestFolder scratch_{"sample-engine-game"};
  // Built from scratch_, which therefore has to be declared first.
  const fs::path game_ = scratch_.path() / "game";
  std::set<fs::path> jobs_before_;
  std::map<std::string, std::string> pristine_;
  Session session_;
  RecordingEvents sink_;
};

TEST_F(SampleEngine, InstallInspectAndRemoveRestoreTheFolderByteForByte) {
  const Json fresh = inspect();
  EXPECT_EQ(fresh["status"], "success");
  EXPECT_EQ(fresh["valid"], true);
  EXPECT_EQ(fresh["installedVersion"], "");

  const Json installed = run("install", "feminine", true);
  EXPECT_EQ(installed["status"], "success") << installed.dump();
  EXPECT_EQ(installed["installedVersion"], "1.2");
  EXPECT_EQ(installed["gender"], "feminine");
  EXPECT_EQ(installed["path"], platform::path_text(game_));
  // What is reached here is an optional, so equality with the path also shows that it is set.
  // After the removal below, the same expression has to equal nullopt.
  EXPECT_EQ(**session_.installed_game_folder.lock(), platform::path_text(game_));
  const auto phases = sink_.phases();
  // sink_ also holds the events of the earlier inspection, so the test looks for the phase
  // anywhere in the list and not at a fixed place.
  EXPECT_NE(std::find(phases.begin(), phases.end(), "copy"), phases.end());

  auto game = tree(game_);
  // The dialogues come from the layer of the chosen gender and the other texts from "common". A
  // file outside the translation, settings.cfg, keeps its bytes.
  EXPECT_EQ(game["data/text/dialogues.txt"], translated("feminine", "data/text/dialogues.txt"));
  EXPECT_EQ(game["data/text/ui.txt"], translated("common", "data/text/ui.txt"));
  EXPECT_EQ(game["data/text/credits_ru.txt"], translated("common", "data/text/credits_ru.txt"));
  EXPECT_EQ(game["data/settings.cfg"], pristine_["data/settings.cfg"]);

  const Json after = inspect();
  EXPECT_EQ(after["installedVersion"], "1.2");
  EXPECT_EQ(after["gender"], "feminine");
  EXPECT_EQ(after["missingFiles"], 0);
  // With one installed file deleted by hand, inspection has to count it, and the removal that
  // follows must still succeed with nothing unrestorable.
  fs::remove(game_ / "data" / "text" / "credits_ru.txt");
  EXPECT_EQ(inspect()["missingFiles"], 1);

  const Json removed = run("uninstall", "", false);
  EXPECT_EQ(removed["status"], "success") << removed.dump();
  EXPECT_EQ(removed["unrestorableCount"], 0);
  EXPECT_EQ(**session_.installed_game_folder.lock(), std::nullopt);
  // Compares names, folders and bytes at once, so a leftover service folder would fail here as
  // surely as a wrong text.
  EXPECT_EQ(tree(game_), pristine_);
}

TEST_F(SampleEngine, RemovalWithoutCopiesCountsUnrestorableFiles) {
  EXPECT_EQ(run("install", "masculine", false)["status"], "success");
  EXPECT_EQ(tree(game_)["data/text/dialogues.txt"], translated("masculine", "data/text/dialogues.txt"));
  const Json removed = run("uninstall", "", false);
  EXPECT_EQ(removed["status"], "success") << removed.dump();
  // The three are dialogues.txt, ui.txt and main.fnt, which replaced files of the game.
  // credits_ru.txt is not counted: it is simply deleted, as the check below shows.
  EXPECT_EQ(removed["unrestorableCount"], 3);
  auto game = tree(game_);
  EXPECT_FALSE(game.contains("data/text/credits_ru.txt"));
  EXPECT_FALSE(game.contains(".RUSIK"));
}

TEST_F(SampleEngine, ReinstallingAnotherVariantStartsFromTheOriginals) {
  EXPECT_EQ(run("install", "masculine", true)["status"], "success");
  // The second installation finds masculine text in the game folder. Had it saved that text as the
  // original, the removal would bring it back and the last comparison would fail.
  EXPECT_EQ(run("install", "feminine", true)["gender"], "feminine");
  EXPECT_EQ(run("uninstall", "", false)["unrestorableCount"], 0);
  EXPECT_EQ(tree(game_), pristine_);
}

// A later installation with backup must not take the text an earlier one
// left without a copy for the game's own: those files stay unrestorable.
TEST_F(SampleEngine, ReinstallingWithBackupStillCountsFilesReplacedWithoutCopy) {
  EXPECT_EQ(run("install", "masculine", false)["status"], "success");
  EXPECT_EQ(run("install", "feminine", true)["status"], "success");
  const Json removed = run("uninstall", "", false);
  EXPECT_EQ(removed["status"], "success") << removed.dump();
  EXPECT_EQ(removed["unrestorableCount"], 3);

  auto game = tree(game_);
  // With no original to put back, the files keep the text of the latest installation, so the
  // dialogues are the feminine ones and not the masculine ones of the first run.
  EXPECT_EQ(game["data/text/dialogues.txt"], translated("feminine", "data/text/dialogues.txt"));
  EXPECT_EQ(game["data/text/ui.txt"], translated("common", "data/text/ui.txt"));
  EXPECT_EQ(game["data/fonts/main.fnt"], translated("common", "data/fonts/main.fnt"));
  EXPECT_FALSE(game.contains("data/text/credits_ru.txt"));
  EXPECT_FALSE(game.contains(".RUSIK"));
  for (const char* untouched : {"data/settings.cfg", "data/core.pak", "bin/Game.exe"}) {
    EXPECT_EQ(game[untouched], pristine_[untouched]) << untouched;
  }
}

TEST_F(SampleEngine, RefusalsLeaveTheFolderAlone) {
  // The folder is a proper game here, yet "valid" is false in the answer because there is no
  // installation to remove.
  const Json not_installed = run("uninstall", "", false);
  EXPECT_EQ(not_installed["status"], "error");
  EXPECT_EQ(not_installed["changes"], "none");
  EXPECT_EQ(not_installed["valid"], false);

  fs::remove(game_ / "data" / "core.pak");
  // Taken again because the test itself has just deleted core.pak. The refused installation must
  // leave the folder as it found it, not as SetUp made it.
  pristine_ = tree(game_);
  const Json not_a_game = run("install", "feminine", true);
  EXPECT_EQ(not_a_game["status"], "error");
  EXPECT_EQ(not_a_game["changes"], "none");
  EXPECT_EQ(inspect()["valid"], false);
  EXPECT_EQ(tree(game_), pristine_);
}

}  // namespace
}  // namespace installer
