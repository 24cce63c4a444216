/*
 * Tests the way from a folder text, or an empty one that starts a store search, to the JSON record
 * inspect_game answers. The separate steps come first: the nothing-found record, the engine
 * request, the folder check and the finishing of a result. InspectCommand then drives inspect_game
 * with a runner that records requests and returns a preset answer, while SampleEngine, built only
 * when INSTALLER_SAMPLE_ENGINE is defined, runs the real engine job. Tests that need files use a
 * DiscoveryMachine named after the running test.
 */
#include "discovery/inspect_game.h"

#include <gtest/gtest.h>

#include <mutex>

#include "discovery_machine.h"
#include "real_store_files.h"
#include "support/event_sinks.h"

namespace installer {
namespace {

using test_support::RecordingEvents;

using testing::DiscoveryMachine;

// Works only while a test runs, fixture constructors included; outside one current_test_info() is
// null.
std::string test_name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// package_json repeats these two paths and the app id below, so they must change together;
// otherwise a complete game folder would start to draw the missing-files warning.
const std::vector<std::string> kFiles = {"bin/Game.exe", "data/core.pak"};
constexpr std::string_view kAppId = "3141590";

// The id is pasted into the JSON as it is, so it must hold no quotes or backslashes. The default
// ends the text with "buildId":"12345678"}}.
std::string package_json(std::string_view build_id = "12345678") {
  return R"({"title":"x","game":{"validationFiles":["bin/Game.exe","data/core.pak"],"steamAppId":"3141590","buildId":")" +
         std::string(build_id) + "\"}}";
}

TEST(GameInspection, NothingFoundRecordIsBuiltByTheShell) {
  // The flag says whether the player gave a folder and so picks the message. The path must come
  // back exactly as typed, outer spaces included.
  const Json given = nothing_found_result(" games\\x ", true).to_json();
  EXPECT_EQ(given.dump(), Json::parse(R"({"status":"error","message":"Укажите полный путь к папке","changes":"none",
              "path":" games\\x ","valid":false,"platform":"Игра не найдена","warning":"","installedVersion":"",
              "gender":"","unrestorableCount":0,"missingFiles":0})")
                              .dump());
  // With the flag false the same record asks the player to choose a folder by hand, and a text of
  // spaces is still echoed unchanged.
  const Json searched = nothing_found_result("   ", false).to_json();
  EXPECT_EQ(searched["message"], "Игра не найдена. Выберите папку игры вручную");
  EXPECT_EQ(searched["path"], "   ");
}

TEST(GameInspection, TheEngineInspectsWithBackupAndNoGender) {
  const GameCandidate candidate{"/games/x", "Steam"};
  // The mode is matched in exact case: just "uninstall" asks for the removal worker, while
  // "Uninstall" and an empty mode are treated like an install.
  for (const auto& [mode, removal] : std::vector<std::pair<std::string, bool>>{
           {"install", false}, {"uninstall", true}, {"Uninstall", false}, {"", false}}) {
    SCOPED_TRACE(mode);
    const EngineRequest request = inspection_request("/engine", candidate, mode);
    EXPECT_EQ(request.engine, "/engine");
    EXPECT_EQ(request.operation, "inspect");
    EXPECT_EQ(request.game_folder, "/games/x");
    EXPECT_EQ(request.gender, "");
    EXPECT_TRUE(request.backup);
    EXPECT_EQ(request.removal_worker, removal);
  }
}

// A Steam library with the game installed as steamapps/common/Game.
class SteamLibrary : public ::testing::Test {
 protected:
  // The folder holds both validation files, so in the table below a warning can come from the
  // build comparison alone. No manifest exists until a test writes one.
  SteamLibrary() : machine_(test_name()) { game_ = machine_.make_game("lib/steamapps/common/Game", kFiles); }
  // `body` goes in raw after the app id, so a case can drop a key, change its letter case or give
  // it a table as value. Each call replaces the whole file.
  void manifest(std::string_view body) {
    machine_.write("lib/steamapps/appmanifest_3141590.acf",
                   "\"AppState\" { \"appid\" \"3141590\" " + std::string(body) + " }");
  }
  DiscoveryMachine machine_;
  std::string game_;
};

TEST_F(SteamLibrary, FolderCheckWarnsAboutMissingFilesAndOtherBuilds) {
  struct CheckCase {
    const char* name;
    std::string manifest;  // empty: no manifest at all
    std::string build_id;
    std::optional<std::string_view> warning;
  };
  // A build warning needs all of this at once: a manifest whose installdir names this folder,
  // digits as build id on both sides, and two different ids. 999 against 12345678 warns; "99a",
  // "v2" or an empty id stays silent, since nothing certain can be said.
  const std::vector<CheckCase> cases = {
      {"same build", R"("installdir" "Game" "buildid" "12345678")", "12345678", std::nullopt},
      {"other build", R"("installdir" "Game" "buildid" "999")", "12345678", kOtherGameBuild},
      {"keys in other case", R"("INSTALLDIR" "Game" "BuildID" "999")", "12345678", kOtherGameBuild},
      {"build not numeric", R"("installdir" "Game" "buildid" "99a")", "12345678", std::nullopt},
      {"build empty", R"("installdir" "Game" "buildid" "")", "12345678", std::nullopt},
      {"build missing", R"("installdir" "Game")", "12345678", std::nullopt},
      {"build a table", R"("installdir" "Game" "buildid" { })", "12345678", std::nullopt},
      {"manifest names another folder", R"("installdir" "Other" "buildid" "999")", "12345678", std::nullopt},
      {"installdir missing", R"("buildid" "999")", "12345678", std::nullopt},
      {"no manifest", "", "12345678", std::nullopt},
      {"package without build", R"("installdir" "Game" "buildid" "999")", "", std::nullopt},
      {"package build not numeric", R"("installdir" "Game" "buildid" "999")", "v2", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's manifest, or "no manifest" would still read the one before it.
    // Removing a file that is not there, as in the first case, is no error.
    std::filesystem::remove(machine_.path("lib/steamapps/appmanifest_3141590.acf"));
    if (!c.manifest.empty()) manifest(c.manifest);
    const GameRecord record{kFiles, std::string(kAppId), c.build_id};
    EXPECT_EQ(check_game_folder(record, game_), c.warning);
  }
  // Here a file is missing and the build differs as well; the missing file is the one reported.
  manifest(R"("installdir" "Game" "buildid" "999")");
  EXPECT_EQ(check_game_folder(GameRecord{{"bin/Game.exe", "missing.dat"}, std::string(kAppId), "12345678"}, game_),
            kGameFilesMissing);
  // The manifest still says 999, but a package without an app id has nothing to look it up by, so
  // no warning follows.
  EXPECT_EQ(check_game_folder(GameRecord{kFiles, "", "12345678"}, game_), std::nullopt);
}

// The build check on Steam's own manifests: the build id Steam wrote is the
// package's build, any other digits are another build; without a build id
// in the manifest nothing is said.
TEST(GameInspection, RealManifestsTellTheirBuild) {
  for (std::size_t k = 0; k < testing::kRealManifests.size(); ++k) {
    const auto& row = testing::kRealManifests[k];
    if (row.app_id == nullptr) continue;  // no document: store discovery's test covers it
    SCOPED_TRACE(row.file);
    // The row number keeps the folders of different rows apart, so that no manifest is seen by
    // another row's check.
    DiscoveryMachine machine(test_name() + std::to_string(k));
    const std::string name = row.file;
    // Drops everything up to and including the last "__", leaving the name Steam uses:
    // "a__appmanifest_1.acf" becomes "appmanifest_1.acf".
    machine.write("lib/steamapps/" + name.substr(name.rfind("__") + 2),
                  testing::read_real_store_file("manifests/" + name));
    // The folder must carry the name the manifest gives as installdir, or the build would not be
    // compared and the second check would fail.
    const std::string game = machine.make_game(std::string("lib/steamapps/common/") + row.install_dir, kFiles);
    // A manifest without a build id is checked against a numeric package id, so the silence is due
    // to the manifest and not to the package.
    const std::string build = row.build_id ? row.build_id : "12345678";
    const std::optional<std::string_view> other = row.build_id ? std::optional(kOtherGameBuild) : std::nullopt;
    EXPECT_EQ(check_game_folder(GameRecord{kFiles, row.app_id, build}, game), std::nullopt);
    // An added "0" keeps the id numeric but makes it another one: 12345678 becomes 123456780.
    EXPECT_EQ(check_game_folder(GameRecord{kFiles, row.app_id, build + "0"}, game), other);
  }
}

TEST(GameInspection, FinishingAddsLabelAndWarningOnlyForValidFolders) {
  DiscoveryMachine machine(test_name());
  // data/core.pak is left out on purpose, so the folder check has something to report whenever it
  // runs.
  const std::string lacking = machine.make_game("lacking", {"bin/Game.exe"});
  const GameRecord record{kFiles, "", ""};
  struct FinishCase {
    const char* name;
    bool valid;
    std::string mode;
    std::string platform;
    std::string warning;
  };
  // The three rows separate the two effects. A valid install gets the label and the check's
  // warning in place of the engine's; a valid removal gets the label but keeps the engine's
  // warning; an invalid folder loses the store label and keeps the warning.
  const std::vector<FinishCase> cases = {
      {"valid", true, "install", "GOG", std::string(kGameFilesMissing)},
      {"valid in uninstall mode", true, "uninstall", "GOG", "engine's"},
      {"not valid", false, "install", "Игра не найдена", "engine's"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each row because finish_inspection changes the result in place.
    EngineResult result;
    result.valid = c.valid;
    result.warning = "engine's";
    finish_inspection(result, GameCandidate{lacking, "GOG"}, record, c.mode);
    EXPECT_EQ(result.platform, c.platform);
    EXPECT_EQ(result.warning, c.warning);
  }
}

// inspect_game with a stand-in engine runner that records its requests.
class InspectCommand : public ::testing::Test {
 protected:
  // Writes a usable package first, so a test has to touch package.json only when the package
  // itself is the subject.
  InspectCommand() : machine_(test_name()) { machine_.write("package/package.json", package_json()); }

  // An absent `engine` means none was given, which differs from a wrong path. The sources are
  // taken at each call, so changes a test makes to machine_ beforehand are seen.
  std::expected<Json, std::string> inspect(std::string path, std::optional<std::string> engine = "engine",
                                           std::string mode = "install") {
    const InspectionInput input{machine_.path("package"), std::move(engine), std::move(mode), std::move(path)};
    return inspect_game(input, sink_, machine_.sources(), runner_);
  }

  DiscoveryMachine machine_;
  RecordingEvents sink_;
  std::vector<EngineRequest> requests_;
  // A valid success with empty texts, so a label or warning in the answer was added by
  // inspect_game. A test may replace it before calling inspect, since the runner reads it at each
  // run.
  std::expected<EngineResult, std::string> answer_ =
      EngineResult{"success", "", "none", "", true, "", "", "", "", 0, 0};
  EngineJobRunner runner_ = [this](platform::EventSink& events, const EngineRequest& request) {
    requests_.push_back(request);
    // One event per run lets a test see that the sink handed to inspect_game is the one the job
    // writes to.
    events.emit("installer-progress", Json{{"phase", "checking"}, {"completed", 1}, {"total", 1}});
    // Works on a copy, so the path filled in below does not stay in answer_ for the next run.
    auto answer = answer_;
    // Echoes the requested folder, which makes "path" in the answer show what was really
    // inspected.
    if (answer) answer->path = request.game_folder;
    return answer;
  };
};

TEST_F(InspectCommand, RefusalsAndEmptyOutcomesNeverStartTheEngine) {
  struct RefusalCase {
    const char* name;
    std::string path;
    std::optional<std::string> engine;
    std::string package;
    std::expected<std::string, std::string> message;  // value: the record's message; error: the command's
  };
  // The machine has an empty registry and no ProgramData, so a search finds nothing. A missing
  // engine and a bad package fail the command itself, while a relative folder or a fruitless
  // search is a normal answer whose record has the status "error".
  const std::vector<RefusalCase> cases = {
      {"no engine", "", std::nullopt, package_json(), std::unexpected(std::string("Не задан файловый движок"))},
      {"relative folder", "games\\x", "engine", package_json(), std::string(kGiveFullPath)},
      {"spaces only search", "   ", "engine", package_json(), std::string(kGameNotFound)},
      {"empty search", "", "engine", package_json(), std::string(kGameNotFound)},
      {"steamAppId null", "", "engine", R"({"game":{"validationFiles":[],"steamAppId":null}})",
       std::unexpected(std::string(kGameRecordMissing))},
      {"package with a BOM", "", "engine", "\xEF\xBB\xBF" + package_json(),
       std::unexpected(
           std::string("syntax error while parsing value - unexpected byte-order mark at line 1 column 1"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Written again for every case, so a broken package does not carry over into the next one.
    machine_.write("package/package.json", c.package);
    const auto answer = inspect(c.path, c.engine);
    if (!c.message) {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error(), c.message.error());
    } else {
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_EQ((*answer)["status"], "error");
      EXPECT_EQ((*answer)["message"], *c.message);
      // The text comes back untrimmed: three spaces stay three spaces, although they were treated
      // as a search.
      EXPECT_EQ((*answer)["path"], c.path);
      EXPECT_EQ((*answer)["platform"], "Игра не найдена");
    }
  }
  // Requests and events pile up over the cases, so one check after the loop covers them all.
  EXPECT_TRUE(requests_.empty());
  EXPECT_TRUE(sink_.events().empty());
}

TEST_F(InspectCommand, AGivenFolderIsTrimmedAndInspectedWithItsLabel) {
  const std::string game = machine_.make_game("game", kFiles);
  // The last three bytes are U+3000, the ideographic space; trimming has to follow Unicode and not
  // just ASCII for the folder to match.
  const auto answer = inspect(" \t" + game + "\xE3\x80\x80");
  ASSERT_TRUE(answer) << answer.error();
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].game_folder, game);
  // No store source names this folder, so it gets the label of a standalone game.
  EXPECT_EQ((*answer)["platform"], "Отдельная игра");
  EXPECT_EQ((*answer)["valid"], true);
  EXPECT_EQ((*answer)["warning"], "");
  ASSERT_EQ(sink_.events().size(), 1u);  // the job's progress reaches the page
  EXPECT_EQ(sink_.events()[0].first, "installer-progress");
}

TEST_F(InspectCommand, JobFailuresAndEngineVerdictsPassThrough) {
  const std::string game = machine_.make_game("game", kFiles);
  // A failed job makes the whole command fail with the job's own text; it is not turned into a
  // record.
  answer_ = std::unexpected(std::string("Движок вернул поврежденный результат"));
  const auto failed = inspect(game);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Движок вернул поврежденный результат");

  // An engine that ran and said no is different: the command succeeds, and the record carries its
  // verdict and its warning.
  answer_ =
      EngineResult{"error", "В этой папке нет файлов игры", "none", "", false, "", "engine warning", "", "", 0, 0};
  // This folder is never created, yet the engine is still asked about it: an absolute path goes
  // through without a check that it exists.
  const auto invalid = inspect(machine_.path("nowhere"));
  ASSERT_TRUE(invalid);
  EXPECT_EQ((*invalid)["valid"], false);
  EXPECT_EQ((*invalid)["platform"], "Игра не найдена");
  EXPECT_EQ((*invalid)["warning"], "engine warning");
  EXPECT_EQ(requests_.back().game_folder, machine_.path("nowhere"));
}

TEST_F(InspectCommand, SearchFindsEpicInstallationsThroughProgramData) {
  // Both folders hold every validation file, so bIsIncompleteInstall is all that can rule this one
  // out.
  const std::string incomplete = machine_.make_game("epic-incomplete", kFiles);
  const std::string complete = machine_.make_game("epic-complete", kFiles);
  const std::string manifests = "programdata/Epic/EpicGamesLauncher/Data/Manifests/";
  // escape doubles the backslashes of a Windows path, which would otherwise break the JSON.
  machine_.write(manifests + "a.item", R"({"bIsIncompleteInstall": true, "InstallLocation": ")" +
                                           DiscoveryMachine::escape(incomplete) + "\"}");
  machine_.write(manifests + "b.item", R"({"bIsIncompleteInstall": false, "InstallLocation": ")" +
                                           DiscoveryMachine::escape(complete) + "\"}");
  // Must be set before inspect, because environment() copies the value when the sources are made.
  machine_.program_data = machine_.path("programdata");
  const auto answer = inspect("");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["platform"], "EGS");
  EXPECT_EQ((*answer)["path"], complete);
}

TEST_F(InspectCommand, UninstallModeSkipsTheFolderCheck) {
  const std::string lacking = machine_.make_game("lacking", {"bin/Game.exe"});
  // The order matters for the last check: requests_.back() has to be the removal's request.
  const auto install = inspect(lacking, "engine", "install");
  const auto uninstall = inspect(lacking, "engine", "uninstall");
  ASSERT_TRUE(install && uninstall);
  // The given folder lacks files, so discovery labels it undetermined; the
  // stand-in engine still calls it valid.
  EXPECT_EQ((*install)["warning"], kGameFilesMissing);
  // Empty because the preset answer's warning is empty and the folder check did not run to replace
  // it.
  EXPECT_EQ((*uninstall)["warning"], "");
  EXPECT_TRUE(requests_.back().removal_worker);
}

#if defined(INSTALLER_SAMPLE_ENGINE)
// Through the real engine job with the sample engine and package.
class SampleEngine : public ::testing::Test {
 protected:
  // Sample paths are resolved from the working directory, so the tests have to be started from the
  // folder those paths are relative to.
  static std::string sample(const char* relative) {
    return platform::path_text(std::filesystem::current_path() / platform::to_path(relative));
  }
  // The parent folder is made first because the copy does not create it. Working on a copy keeps
  // an installation by one test out of the sample and of the other tests.
  SampleEngine() : machine_(test_name()) {
    machine_.make_folder("lib/steamapps/common");
    std::filesystem::copy(std::filesystem::current_path() / INSTALLER_SAMPLE_GAME,
                          platform::to_path(machine_.path("lib/steamapps/common/Game")),
                          std::filesystem::copy_options::recursive);
    game_ = machine_.path("lib/steamapps/common/Game");
  }
  std::expected<Json, std::string> inspect(const std::string& path, const std::string& mode = "install") {
    const InspectionInput input{sample(INSTALLER_SAMPLE_PACKAGE), sample(INSTALLER_SAMPLE_ENGINE), mode, path};
    const EngineJobRunner run_job = [](platform::EventSink& sink, const EngineRequest& request) {
      return run_engine_job(sink, request);
    };
    return inspect_game(input, sink_, machine_.sources(), run_job);
  }
  DiscoveryMachine machine_;
  RecordingEvents sink_;
  std::string game_;
};

TEST_F(SampleEngine, InspectsTheSampleGameAndReportsTheInstalledVersion) {
  const auto fresh = inspect(game_);
  ASSERT_TRUE(fresh) << fresh.error();
  EXPECT_EQ((*fresh)["status"], "success");
  EXPECT_EQ((*fresh)["valid"], true);
  // The folder lies where Steam would put it, but there is neither a manifest nor a SteamPath in
  // the registry, so it is not labelled as Steam's.
  EXPECT_EQ((*fresh)["platform"], "Отдельная игра");
  EXPECT_EQ((*fresh)["installedVersion"], "");
  EXPECT_FALSE(sink_.events().empty());

  // Runs the job directly, without inspect_game, and really changes the copied game.
  EngineRequest install{sample(INSTALLER_SAMPLE_ENGINE), "install", game_, "feminine", false, false};
  const auto installed = run_engine_job(sink_, install);
  ASSERT_TRUE(installed) << installed.error();
  ASSERT_EQ(installed->status, "success") << installed->message;

  // The game folder is all that links the two inspections, so version and gender must have been
  // read back from what the installation left there.
  const auto after = inspect(game_);
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ((*after)["installedVersion"], "1.2");
  EXPECT_EQ((*after)["gender"], "feminine");
}

TEST_F(SampleEngine, SteamBuildWarningUnlessRemoving) {
  // Build 1 has to differ from the sample package's build id for the warning to appear.
  machine_.write("lib/steamapps/appmanifest_3141590.acf",
                 R"("AppState" { "appid" "3141590" "installdir" "Game" "buildid" "1" })");
  // Leads the search to the library: the registry names the Steam folder, and the manifest in it
  // names the game.
  machine_.set_registry_text(platform::RegistryRoot::current_user, platform::RegistryView::default_view,
                             u"Software\\Valve\\Steam", u"SteamPath", machine_.path("lib"));
  const auto searched = inspect("");
  ASSERT_TRUE(searched) << searched.error();
  EXPECT_EQ((*searched)["platform"], "Steam");
  EXPECT_EQ((*searched)["warning"], kOtherGameBuild);

  // The same search in removal mode still finds a valid game, but the differing build is no longer
  // mentioned.
  const auto removing = inspect("", "uninstall");
  ASSERT_TRUE(removing) << removing.error();
  EXPECT_EQ((*removing)["valid"], true);
  EXPECT_EQ((*removing)["warning"], "");
}
#endif

}  // namespace
}  // namespace installer
