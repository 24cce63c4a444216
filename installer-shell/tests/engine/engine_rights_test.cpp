/*
 * Checks how a job is judged against the rights the account has before an engine is started, and
 * what text the player gets when they do not suffice. The decision is tested first as a plain
 * function over a table of facts, then through the wrapper around the engine runner, with a fake
 * runner that records what reached it. Real program images and folders on disk feed the wrapper,
 * so the reading of manifests, names and folder rights is exercised too. The last group takes
 * rights away from parts of a game folder, and on a Unix system running as root it asks from a
 * child process that has given root up.
 */
#include "engine/engine_rights.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <vector>

#include "platform/directories.h"
#include "platform/elevation.h"
#include "platform/files.h"
#include "program_image_fixture.h"
#include "support/event_sinks.h"
#include "support/test_folder.h"

#ifdef _WIN32
#include <windows.h>
#include <sddl.h>
#else
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace installer {
namespace {

using test_support::NoEvents;

TEST(RightsRefusal, DecidesFromTheFacts) {
  struct Case {
    const char* name;
    // Filled by position: the operation, whether the system has elevation, whether this process is
    // elevated, whether the program asks for it, whether the folder takes changes (nullopt when
    // not known), then network folder and other account, which the shorter rows leave at their
    // defaults.
    RightsFacts facts;
    std::optional<std::string_view> refusal;
  };
  // Being elevated outweighs everything: that row has a program that asks and a folder that
  // refuses, and still expects no refusal. An unknown folder answer (nullopt) counts as no
  // objection, unlike false.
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
      // A network folder: no local judgement, and never an elevated copy
      // that would not see the player's network drives.
      {"network folder", {"install", true, false, false, std::nullopt, true}, std::nullopt},
      {"network folder, program asks",
       {"install", true, false, true, std::nullopt, true},
       kNetworkFolderNeedsAdministrator},
      {"network folder, removal, program asks",
       {"uninstall", true, false, true, std::nullopt, true},
       kNetworkFolderNeedsAdministrator},
      {"network folder, no elevation", {"install", false, false, true, std::nullopt, true}, std::nullopt},
  };
  // Case keeps only string_views, so the joined texts need named strings that outlive the table
  // below; a temporary would leave the views dangling.
  const std::string other(kOtherAccountNote);
  const std::string install_other = other + std::string(kInstallNeedsAdministrator);
  const std::string protected_other = other + std::string(kProtectedFolderForRemoval);
  // On a standard account the restart runs as an administrator's account:
  // the offer says so first.
  const Case other_account[] = {
      {"program asks, other account", {"install", true, false, true, true, false, true}, install_other},
      {"protected folder, other account", {"uninstall", true, false, false, false, false, true}, protected_other},
      {"nothing asked, other account", {"install", true, false, false, true, false, true}, std::nullopt},
      {"network folder, other account",
       {"install", true, false, true, std::nullopt, true, true},
       kNetworkFolderNeedsAdministrator},
  };
  // The two arrays differ in length and so in type; as spans they share one type and can stand in
  // the same braced list.
  for (const auto& table : {std::span<const Case>(cases), std::span<const Case>(other_account)}) {
    for (const Case& c : table) {
      const auto refusal = rights_refusal(c.facts);
      // Presence is compared first and the texts only when both exist, so a missing or surplus
      // refusal is reported by its case name and an empty optional is not dereferenced.
      EXPECT_EQ(refusal.has_value(), c.refusal.has_value()) << c.name;
      if (refusal && c.refusal) {
        EXPECT_EQ(*refusal, *c.refusal) << c.name;
      }
    }
  }
  // The note about the other account goes in front, which keeps the ending by which the page
  // recognises a text that comes with a restart offer.
  EXPECT_TRUE(install_other.ends_with(kAdministratorNeededEnding));
}

// The page offers the restart for exactly the texts with this ending.
TEST(RightsRefusal, EveryElevationTextEndsAlikeAndTheRefusalDoesNot) {
  for (const std::string_view text :
       {kInstallNeedsAdministrator, kRemovalNeedsAdministrator, kInspectionNeedsAdministrator,
        kProtectedFolderForInstall, kProtectedFolderForRemoval}) {
    EXPECT_TRUE(text.ends_with(kAdministratorNeededEnding)) << text;
  }
  // This refusal is given where the system has no elevation, so an offer to restart with more
  // rights would lead nowhere.
  EXPECT_FALSE(kFolderNotWritable.ends_with(kAdministratorNeededEnding));
  EXPECT_FALSE(kNetworkFolderNeedsAdministrator.ends_with(kAdministratorNeededEnding));
  EXPECT_FALSE(network_folder_failure("Отказано в доступе").ends_with(kAdministratorNeededEnding));
}

TEST(NetworkFolderFailure, TheEnginesTextThenTheShareDecides) {
  const std::string decides(kNetworkFolderDecides);
  // The engine's text gets exactly one full stop and one space before the share sentence, whether
  // it came bare or already ended in ". ". An empty text must leave the sentence alone, without a
  // stray ". " in front.
  EXPECT_EQ(network_folder_failure("Отказано в доступе"), "Отказано в доступе. " + decides);
  EXPECT_EQ(network_folder_failure("Отказано в доступе. "), "Отказано в доступе. " + decides);
  EXPECT_EQ(network_folder_failure(""), decides);
}

TEST(FolderOnNetwork, LocalFoldersAreNot) {
  const installer::test_support::TestFolder folder("network");
  EXPECT_FALSE(platform::folder_on_network(folder.path()));
  // A folder that does not exist yet must get an answer as well, since a job may name one.
  EXPECT_FALSE(platform::folder_on_network(folder.path() / "missing"));
#ifdef _WIN32
  // The same kind of share in four spellings: backslashes, forward slashes, and the long-path
  // prefix with UNC in either case. The test sets up no such share, so the path alone has to be
  // enough.
  for (const wchar_t* share :
       {L"\\\\nas\\games\\Game", L"//nas/games/Game", L"\\\\?\\UNC\\nas\\games\\Game", L"\\\\?\\unc\\nas\\games"}) {
    EXPECT_TRUE(platform::folder_on_network(std::filesystem::path(share)))
        << ::testing::PrintToString(std::wstring(share));
  }
  // These also begin with two backslashes but lead to a local drive, so a check for the leading
  // pair alone would wrongly call them network folders.
  EXPECT_FALSE(platform::folder_on_network(std::filesystem::path(L"\\\\?\\C:\\Games")));
  EXPECT_FALSE(platform::folder_on_network(std::filesystem::path(L"\\\\.\\C:\\Games")));
#endif
}

TEST(StartNeedsElevation, OnlyTheEngineStartRefusedWith740) {
  const std::string start = std::string(kEngineStartFailed);
  // Both halves are needed: the prefix of a failed engine start and the exact code 740. Each line
  // below breaks one of them.
  EXPECT_TRUE(start_needs_elevation(start + "The requested operation requires elevation. (os error 740)"));
  EXPECT_FALSE(start_needs_elevation(start + "Access is denied. (os error 5)"));
  // The digits 740 are in here too, so the match has to reach the closing bracket.
  EXPECT_FALSE(start_needs_elevation(start + "x (os error 7400)"));
  // The right code, but from a file operation and not from the start of the engine.
  EXPECT_FALSE(start_needs_elevation("Файл result.ini: x (os error 740)"));
  EXPECT_FALSE(start_needs_elevation(""));
}

// Stands in for the system and the engine around the wrapper under test. The defaults describe an
// ordinary player: elevation exists, the process does not have it, and the engine would succeed.
struct RightsRun {
  bool available = true;
  bool elevated = false;
  // What the fake engine answers. An unexpected value means the start itself failed; an engine
  // that ran and reported an error is still a value, with its status and message set.
  std::expected<EngineResult, std::string> outcome = EngineResult{};
  // The requests that got past the check. Empty after a refusal proves that the engine was not
  // started, which the returned text alone would not show.
  std::vector<EngineRequest> started{};
  std::string assets{};

  std::expected<EngineResult, std::string> run(const EngineRequest& request) {
    // The wrapper is built anew in each run and used before it returns, so the lambdas may hold
    // `this`: an object that rights() hands back by value has no older captures pointing at its
    // former place.
    ElevationServices elevation;
    elevation.available = [this] { return available; };
    elevation.elevated = [this] { return elevated; };
    const auto jobs = with_rights_check(
        [this](platform::EventSink&, const EngineRequest& asked) -> std::expected<EngineResult, std::string> {
          started.push_back(asked);
          return outcome;
        },
        elevation, assets);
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

// Puts program images of a chosen bitness and manifest on disk. The same temporary folder serves
// as the game folder, which the account can write to, so a refusal here comes from the program and
// not from the folder.
class WithRightsCheck : public ::testing::Test {
 protected:
  installer::test_support::TestFolder folder_{"rights"};

  std::string program(std::string_view name, bool is_32_bit, const std::optional<std::string>& manifest) {
    const auto path = folder_.path() / name;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used
    // in a function that returns a string.
    EXPECT_TRUE(platform::write_file(path, installer::testing::program_image(is_32_bit, manifest)));
    return platform::path_text(path);
  }
  std::string game() const { return platform::path_text(folder_.path()); }
};

TEST_F(WithRightsCheck, AnEngineThatAsksIsNeverStartedUnelevated) {
  const std::string engine =
      program("engine.exe", false, installer::testing::manifest_with_level("requireAdministrator"));
  // Every operation is refused, inspection included: a program whose manifest demands an
  // administrator cannot be started unelevated even just to read.
  for (const std::string_view operation : {"inspect", "install", "uninstall"}) {
    RightsRun run;
    const auto answer = run.run(job(engine, std::string(operation), game()));
    ASSERT_FALSE(answer.has_value()) << operation;
    EXPECT_EQ(answer.error(), administrator_needed_text(operation));
    EXPECT_TRUE(run.started.empty());
  }
  // The same engine in an elevated process passes and is started once, so the refusal depends on
  // the process's rights and not on the program alone.
  RightsRun elevated = rights(true, true);
  EXPECT_TRUE(elevated.run(job(engine, "install", game())).has_value());
  EXPECT_EQ(elevated.started.size(), 1u);
}

// Windows guesses that a 32-bit program without a manifest needs an administrator when its name
// looks like an installer's or uninstaller's. The 64-bit worker has the same word in its name and
// no manifest either, yet it has to run.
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
  // A 64-bit image without a manifest gives the check nothing to object to, so the job reaches the
  // start and only the start's own error tells that elevation is needed.
  const std::string engine = program("engine.exe", false, std::nullopt);
  const std::string refused =
      std::string(kEngineStartFailed) + "The requested operation requires elevation. (os error 740)";
  RightsRun run = rights(true, false, std::unexpected(refused));
  const auto answer = run.run(job(engine, "install", game()));
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), kInstallNeedsAdministrator);
  // One start shows that the text was translated after the attempt and not decided before it.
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
    // There is no program at this path to read. That is no reason to refuse: the job goes on to
    // the runner, which is better placed to report it.
    const auto answer = run.run(job(game() + "/missing-engine", "install", game()));
    EXPECT_TRUE(answer.has_value());
    EXPECT_EQ(run.started.size(), 1u);
    // A folder that is not there is the engine's to report.
    RightsRun missing = rights(available, false);
    EXPECT_TRUE(missing.run(job("x", "install", game() + "/none")).has_value());
  }
}

// A game folder with a package's named file and subfolders, whose rights
// a test takes away one at a time.
struct ProtectedParts {
  installer::test_support::TestFolder root{"protected-parts"};
  ProtectedParts() {
    std::filesystem::create_directories(root.path() / "Data");
    std::filesystem::create_directories(root.path() / "bin");
    EXPECT_TRUE(platform::write_file(root.path() / "bin" / "Game.exe", "exe"));
    EXPECT_TRUE(platform::write_file(root.path() / "Data" / "deep.pak", "pak"));
  }
  std::string folder() const { return platform::path_text(root.path()); }
};

#ifdef _WIN32
void protect(const std::filesystem::path& path, bool folder) {
  // Read and execute only, as under Program Files for a player; Wine keeps
  // as much of it as the Unix mode bits can.
  const wchar_t* sddl = folder ? L"D:P(A;OICI;0x1200a9;;;WD)" : L"D:P(A;;0x1200a9;;;WD)";
  PSECURITY_DESCRIPTOR security = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &security, nullptr));
  const BOOL set = ::SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, security);
  ::LocalFree(security);
  ASSERT_TRUE(set) << ::GetLastError();
}
// Full access for everyone, again with inherited entries cut off, so the result does not depend on
// the folder the tests run in.
void unprotect(const std::filesystem::path& path) {
  PSECURITY_DESCRIPTOR security = nullptr;
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;WD)", SDDL_REVISION_1, &security,
                                                                     nullptr));
  ::SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, security);
  ::LocalFree(security);
}
// The answer as this account sees it.
template <typename Answer>
auto as_player(Answer answer) {
  return answer();
}
#else
// Without the write bit a folder lets no entry be created, renamed or deleted in it, and a file
// cannot be opened for writing. Root is not held by these bits, hence as_player below.
void protect(const std::filesystem::path& path, bool folder) {
  ASSERT_EQ(::chmod(path.c_str(), folder ? 0555 : 0444), 0);
}
void unprotect(const std::filesystem::path& path) { ::chmod(path.c_str(), 0777); }
// Root may change anything: the answer as an ordinary account (nobody),
// in a child process when the test runs as root.
template <typename Answer>
std::optional<bool> as_player(Answer answer) {
  if (::geteuid() != 0) return answer();
  const pid_t child = ::fork();
  if (child == 0) {
    // Groups go first and the user last: once the user id is no longer root, the process may not
    // change its groups any more. Real, effective and saved ids are all replaced, so nothing of
    // root is left to return to.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
        ::setresuid(65534, 65534, 65534) != 0) {
      ::_exit(10);
    }
    // The child leaves through _exit, which runs no destructors or exit handlers. An ordinary
    // return would carry on with the test in a second process and clean up folders the parent
    // still uses.
    const std::optional<bool> told = answer();
    ::_exit(!told ? 2 : (*told ? 1 : 0));
  }
  int status = 0;
  // The order matters: after a failed fork there is no child to wait for, and the status may be
  // read only once waitpid has filled it. Codes above 2, such as 10, count as a failed check and
  // not as an answer.
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 2) {
    ADD_FAILURE() << "the ordinary account's check did not run";
    return std::nullopt;
  }
  if (WEXITSTATUS(status) == 2) return std::nullopt;
  return WEXITSTATUS(status) == 1;
}
#endif

TEST(GameFolderAllowsChanges, APartTheAccountMayNotChangeProtectsTheFolder) {
  struct Case {
    const char* name;
    const char* part;  // relative to the game folder
    bool is_folder;
    bool allows;
  };
  const Case cases[] = {
      {"the package's executable", "bin/Game.exe", false, false},
      {"an immediate subfolder", "Data", true, false},
      // Below the subfolders nothing is read.
      {"a file deeper down the package does not name", "Data/deep.pak", false, true},
  };
  for (const Case& c : cases) {
    const ProtectedParts game;
    // Besides a real file the list names one that is missing and one outside the game folder. The
    // first expectation below is true with both present, so neither may count as protected.
    const std::vector<std::string> named = {"bin/Game.exe", "missing.dat", "../outside.dat"};
    // World-writable so that the ordinary account may change the rest.
    for (const char* open : {"", "bin", "Data", "bin/Game.exe", "Data/deep.pak"}) {
      unprotect(game.root.path() / platform::to_path(open));
    }
    // Asked once while everything is open, so that a false after protect() can come only from the
    // one part just changed.
    EXPECT_EQ(as_player([&] { return game_folder_allows_changes(game.folder(), named); }), true) << c.name;
    const auto part = game.root.path() / platform::to_path(c.part);
    protect(part, c.is_folder);
    EXPECT_EQ(as_player([&] { return game_folder_allows_changes(game.folder(), named); }), c.allows) << c.name;
    // A folder left read-only would keep an ordinary account from deleting what is in it.
    unprotect(part);
  }
}

TEST(GameFolderAllowsChanges, LooksAtNoMoreThanItsLimitOfSubfolders) {
  const ProtectedParts game;
  unprotect(game.root.path());
  // Named so that the file system's order cannot matter: every subfolder
  // but one is open, and the limit is reached before all are read.
  std::vector<std::filesystem::path> subfolders;
  // With bin and Data this makes the limit plus 52 subfolders, so the last one listed is well
  // outside what may be read.
  for (std::size_t i = 0; i < kProtectionCheckLimit + 50; ++i) {
    subfolders.push_back(game.root.path() / ("sub" + std::to_string(i)));
    std::filesystem::create_directory(subfolders.back());
    // A new folder's mode is narrowed by the umask, which can leave it closed to the ordinary
    // account; without this the check would answer false before any folder is protected.
    unprotect(subfolders.back());
  }
  unprotect(game.root.path() / "bin");
  unprotect(game.root.path() / "Data");
  // The listing picks the folders to protect, and its order is taken to be the one the check
  // follows.
  const auto listed = platform::list_directory(game.folder());
  ASSERT_TRUE(listed.has_value());
  // The last folder the listing gives lies beyond the limit.
  std::string last;
  for (const auto& entry : *listed) last = entry.path;
  protect(platform::to_path(last), true);
  // No named files are passed, so the answer rests on the game folder and its subfolders alone.
  EXPECT_EQ(as_player([&] { return game_folder_allows_changes(game.folder(), {}); }), true);
  unprotect(platform::to_path(last));
  // The first one within it counts.
  protect(platform::to_path(listed->front().path), true);
  EXPECT_EQ(as_player([&] { return game_folder_allows_changes(game.folder(), {}); }), false);
  unprotect(platform::to_path(listed->front().path));
}

#ifdef _WIN32
// A game folder on a share (a UNC path, which no local drive answers for).
TEST_F(WithRightsCheck, ANetworkFolderIsLeftToTheShareAndNeverOffersElevation) {
  // The test creates no such share: the path only has to be recognised, and the fake engine does
  // not touch it.
  const std::string share = "\\\\nas\\games\\Game";
  const std::string asks =
      program("engine.exe", false, installer::testing::manifest_with_level("requireAdministrator"));
  RightsRun asking;
  const auto refused = asking.run(job(asks, "install", share));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), kNetworkFolderNeedsAdministrator);
  EXPECT_TRUE(asking.started.empty());

  const std::string engine = program("plain.exe", false, std::nullopt);
  // The engine ran and reported a failure, so the run below still has a value; only its message is
  // extended with the sentence about the share.
  EngineResult failed;
  failed.status = "error";
  failed.message = "Отказано в доступе";
  RightsRun run = rights(true, false, failed);
  const auto answer = run.run(job(engine, "install", share));
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(run.started.size(), 1u) << "nothing judged locally: the engine runs";
  EXPECT_EQ(answer->message, network_folder_failure("Отказано в доступе"));

  const std::string start_refused =
      std::string(kEngineStartFailed) + "The requested operation requires elevation. (os error 740)";
  // On a local folder this start error becomes a text that offers the restart. On a share it must
  // become the one without the offer.
  RightsRun refused_start = rights(true, false, std::unexpected(start_refused));
  EXPECT_EQ(refused_start.run(job(engine, "uninstall", share)).error(), kNetworkFolderNeedsAdministrator);

  // Inspection only reads: its own texts stay.
  RightsRun inspection = rights(true, false, failed);
  EXPECT_EQ(inspection.run(job(engine, "inspect", share))->message, "Отказано в доступе");
}
#endif

}  // namespace
}  // namespace installer
