/*
 * Drives run_operation with a fake engine job and a table of processes, so no real engine starts.
 * A Session carries the state shared between calls: the options, the busy flag, the installed
 * folder behind its lock and the engine watch. The tests follow an operation through its checks,
 * its engine choice and the job, and then look at what is left in the Session. Those on running
 * games and the folder lock use real temporary folders, since paths are resolved there.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/run_operation.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "engine/game_folder_lock.h"
#include "engine/running_game.h"
#include "platform/directories.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "platform/temp_files.h"
#include "support/event_sinks.h"
#include "support/test_folder.h"

namespace installer {
namespace {

using test_support::NoEvents;

// Stands in for the engine job: records what it was asked and answers a
// canned outcome; notes the busy flag while it "runs".
struct FakeJob {
  std::expected<EngineResult, std::string> outcome;
  // Makes the job throw after it has recorded the call, so a test can still see that it ran.
  bool throws = false;
  std::vector<EngineRequest> requests{};
  // One entry for each run, so comparing with a vector of a single true checks both that the job
  // ran once and that the flag was set by then.
  std::vector<bool> busy_while_running{};

  // The returned function refers to this job and to the session, so both must outlive the
  // run_operation call that uses it.
  EngineJobRunner runner(Session& session) {
    return [this, &session](platform::EventSink&,
                            const EngineRequest& request) -> std::expected<EngineResult, std::string> {
      requests.push_back(request);
      busy_while_running.push_back(session.busy.load());
      if (throws) throw std::runtime_error("boom");
      return outcome;
    };
  }
};

// The valid flag follows from the status, so a result cannot claim success and be invalid at once.
EngineResult result_with(std::string status, std::string game_root) {
  EngineResult result;
  result.status = std::move(status);
  result.path = std::move(game_root);
  result.valid = result.status == "success";
  return result;
}

// A machine where nothing runs.
ProcessQuery no_processes() {
  // The list is empty but readable, which is different from a list that fails to read: that one
  // stops the operation. The member for first arguments keeps its default.
  return {[] { return std::vector<platform::ProcessEntry>{}; },
          [](std::uint32_t) -> std::optional<std::string> { return std::nullopt; }};
}

// The inner star reaches the lock's guard and the outer one the stored folder. The answer of
// lock() is not tested, so this is for sessions whose lock is not poisoned; the guard is a
// temporary that ends with the statement.
std::optional<std::string> installed_folder(Session& session) { return **session.installed_game_folder.lock(); }

struct RefusalCase {
  const char* name;
  std::string mode;
  std::optional<std::string> engine;
  std::string operation;
  std::string message;
};

// The messages also fix the order of the checks: an install from a removal package is refused for
// its mode although an engine is named, and an unknown mode such as repair gets past that check to
// the missing engine.
TEST(RunOperationRefusals, ChangeNothingAndStartNoJob) {
  const RefusalCase cases[] = {
      {"inspect", "install", "engine", "inspect", std::string(kInvalidOperation)},
      {"capital I", "install", "engine", "Install", std::string(kInvalidOperation)},
      {"empty", "install", "engine", "", std::string(kInvalidOperation)},
      {"install from a removal package", "uninstall", "engine", "install", std::string(kRemovalOnlyPackage)},
      {"install without engine", "install", std::nullopt, "install", std::string(kNoEngine)},
      {"removal package without engine", "uninstall", std::nullopt, "uninstall", std::string(kNoEngine)},
      {"other mode without engine", "repair", std::nullopt, "install", std::string(kNoEngine)},
  };
  for (const auto& c : cases) {
    // With the flag already set the message stays the same, so these refusals come before the
    // check for a running operation.
    for (const bool already_busy : {false, true}) {
      Session session;
      session.options.mode = c.mode;
      session.options.engine = c.engine;
      session.busy = already_busy;
      **session.installed_game_folder.lock() = "D:\\Kept";
      // The job would succeed if it were started, so a wrong start would show in the requests and
      // in the recorded folder.
      FakeJob job{result_with("success", "x")};
      NoEvents sink;
      const auto answer =
          run_operation(session, sink, {c.operation, "D:\\G", "", false}, job.runner(session), no_processes());
      ASSERT_FALSE(answer) << c.name;
      EXPECT_EQ(answer.error(), c.message) << c.name;
      EXPECT_TRUE(job.requests.empty()) << c.name;
      // A refused call must leave the flag as it found it: clearing it would open the way for a
      // second job beside the one that set it.
      EXPECT_EQ(session.busy.load(), already_busy) << c.name;
      EXPECT_EQ(installed_folder(session), "D:\\Kept") << c.name;
    }
  }
}

struct EngineChoiceCase {
  const char* name;
  std::string mode;
  std::optional<std::string> engine;
  std::string assets;
  std::string operation;
  std::string program;
};

// Removing with an install package takes worker-uninstall.exe from the assets folder even when an
// engine is given, and so needs no engine option. A removal package uses its own engine. With
// empty assets the worker's name stands alone, with no separator in front.
TEST(RunOperationEngineChoice, RemovalWorkerForRemovalsFromInstallPackages) {
  const EngineChoiceCase cases[] = {
      {"install", "install", "/opt/engine", "/pkg", "install", "/opt/engine"},
      {"removal from install package", "install", "/opt/engine", "/pkg", "uninstall", "/pkg/worker-uninstall.exe"},
      {"removal without engine", "install", std::nullopt, "/pkg", "uninstall", "/pkg/worker-uninstall.exe"},
      {"removal with empty assets", "install", std::nullopt, "", "uninstall", "worker-uninstall.exe"},
      {"removal from removal package", "uninstall", "/opt/engine", "/pkg", "uninstall", "/opt/engine"},
      {"other mode counts as install", "repair", "/opt/engine", "/pkg", "uninstall", "/pkg/worker-uninstall.exe"},
  };
  for (const auto& c : cases) {
    Session session;
    session.options.mode = c.mode;
    session.options.engine = c.engine;
    session.options.assets_folder = c.assets;
    FakeJob job{result_with("success", "D:\\G")};
    NoEvents sink;
    const auto answer =
        run_operation(session, sink, {c.operation, "D:\\G", "feminine", true}, job.runner(session), no_processes());
    ASSERT_TRUE(answer) << c.name << ": " << answer.error();
    // Stops the test here if no job ran, since the next line indexes the first request.
    ASSERT_EQ(job.requests.size(), 1u) << c.name;
    const EngineRequest& request = job.requests[0];
    // Compared as paths, because joining the folder and the name may put a backslash where the
    // table has a slash.
    EXPECT_EQ(std::filesystem::path(request.engine), std::filesystem::path(c.program)) << c.name;
    EXPECT_EQ(request.operation, c.operation) << c.name;
    EXPECT_EQ(request.game_folder, "D:\\G") << c.name;
    // The gender and the backup flag differ from the values in the other tests, so a request that
    // dropped them would be noticed.
    EXPECT_EQ(request.gender, "feminine") << c.name;
    EXPECT_TRUE(request.backup) << c.name;
    // The flag follows the operation, not the program: it is set for a removal package too, where
    // the program is /opt/engine.
    EXPECT_EQ(request.removal_worker, c.operation == "uninstall") << c.name;
  }
}

struct OutcomeCase {
  const char* name;
  std::string operation;
  // What the job returns. A result with the status error is still a value here; the unexpected
  // side is for a job that could not deliver a result.
  std::expected<EngineResult, std::string> outcome;
  bool throws;
  std::optional<std::string> error;
  // The folder expected in the session afterwards, where nothing means that the earlier one was
  // forgotten.
  std::optional<std::string> installed;
};

// A successful install records the path from the engine's result, D:\Engine Root, rather than the
// requested D:\G. In the other cases, failed installs and a removal, the folder known before is
// dropped, so it cannot be offered as an installation of this run.
TEST(RunOperationOutcomes, BusyFlagSpansTheJobAndInstalledFolderFollowsSuccess) {
  const OutcomeCase cases[] = {
      {"installed: engine's game root recorded", "install", result_with("success", "D:\\Engine Root"), false,
       std::nullopt, "D:\\Engine Root"},
      {"install failed in the engine", "install", result_with("error", "D:\\G"), false, std::nullopt, std::nullopt},
      {"removal succeeded", "uninstall", result_with("success", "D:\\G"), false, std::nullopt, std::nullopt},
      {"job error", "install", std::unexpected(std::string("Недопустимый путь к папке игры")), false,
       "Недопустимый путь к папке игры", std::nullopt},
      {"job threw", "install", result_with("success", "D:\\G"), true, std::string(kOperationCrashed) + ": boom",
       std::nullopt},
  };
  for (const auto& c : cases) {
    Session session;
    session.options.engine = "engine";
    **session.installed_game_folder.lock() = "D:\\Earlier";
    // For the throwing case the outcome is a success that is never returned; the exception has to
    // arrive as an error with its text after the crash message.
    FakeJob job{c.outcome, c.throws};
    NoEvents sink;
    const auto answer =
        run_operation(session, sink, {c.operation, "D:\\G", "", false}, job.runner(session), no_processes());
    EXPECT_EQ(job.busy_while_running, std::vector<bool>{true}) << c.name;
    // Holds for the throwing job as well: a flag left set would refuse all later operations of the
    // session.
    EXPECT_FALSE(session.busy.load()) << c.name;
    EXPECT_EQ(installed_folder(session), c.installed) << c.name;
    if (c.error) {
      ASSERT_FALSE(answer) << c.name;
      EXPECT_EQ(answer.error(), *c.error) << c.name;
    } else {
      ASSERT_TRUE(answer) << c.name << ": " << answer.error();
      // The engine's own failure passes through unchanged as an answer, so the caller must look at
      // its status and not just at whether there is an answer.
      EXPECT_EQ(*answer, c.outcome->to_json()) << c.name;
    }
  }
}

// The second call is made from inside the first job, which gives an overlap without threads or
// timing. Its request equals the first one, so the running operation is what it is refused for.
TEST(RunOperationConcurrency, SecondCallDuringAJobIsRefused) {
  Session session;
  session.options.engine = "engine";
  NoEvents sink;
  // Stays empty if the outer job does not run, which the check below tells apart from a refused
  // call.
  std::optional<CommandAnswer> inner;
  const EngineJobRunner outer_job = [&](platform::EventSink& events,
                                        const EngineRequest&) -> std::expected<EngineResult, std::string> {
    inner = run_operation(
        session, events, {"install", "D:\\G", "", false},
        [](platform::EventSink&, const EngineRequest&) -> std::expected<EngineResult, std::string> {
          ADD_FAILURE() << "a second job started";
          return EngineResult{};
        },
        no_processes());
    // The outer job goes on to succeed after the refusal, and its folder must be recorded as if
    // the inner call had not happened.
    return result_with("success", "D:\\G");
  };
  ASSERT_TRUE(run_operation(session, sink, {"install", "D:\\G", "", false}, outer_job, no_processes()));
  ASSERT_TRUE(inner.has_value());
  ASSERT_FALSE(*inner);
  EXPECT_EQ(inner->error(), kOperationRunning);
  EXPECT_FALSE(session.busy.load());
  EXPECT_EQ(installed_folder(session), "D:\\G");
}

TEST(RunOperationConcurrency, PoisonedLockRefusesBeforeTheJob) {
  Session session;
  session.options.engine = "engine";
  try {
    // The guard needs a name: it has to be alive when the exception is thrown, since being
    // destroyed during unwinding is what poisons the lock.
    auto guard = session.installed_game_folder.lock();
    throw std::runtime_error("fails while holding the lock");
  } catch (const std::runtime_error&) {
  }
  FakeJob job{result_with("success", "D:\\G")};
  NoEvents sink;
  const auto answer =
      run_operation(session, sink, {"install", "D:\\G", "", false}, job.runner(session), no_processes());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), kPoisonedLock);
  EXPECT_TRUE(job.requests.empty());
  // The refusal must give up the busy flag too, or the session would seem to be working from then
  // on.
  EXPECT_FALSE(session.busy.load());
}

// A package naming "bin/Game.exe" and a game folder holding it, with the
// running processes described by a table.
struct RunningGameMachine {
  installer::test_support::TestFolder root{"running-game"};
  // Either the list of processes or the text of a failed reading; it starts as an empty list, so a
  // fresh machine runs nothing.
  std::expected<std::vector<platform::ProcessEntry>, std::string> snapshot = std::vector<platform::ProcessEntry>{};
  // An id without an entry stands for a process whose image cannot be read.
  std::map<std::uint32_t, std::string> images;
  std::map<std::uint32_t, std::string> first_arguments;

  // The executable goes into the JSON text as it is, so it must hold nothing that needs escaping,
  // such as a backslash. The package folder is made first because a file stream does not create
  // folders.
  explicit RunningGameMachine(std::string_view executable = "bin/Game.exe") {
    std::filesystem::create_directories(root.path() / "package");
    std::ofstream(root.path() / "package" / "package.json")
        << R"({"game": {"validationFiles": [], "executable": ")" << executable << R"("}})";
    make("game/bin/Game.exe");
    make("elsewhere/Game.exe");
  }
  void make(std::string_view relative) const {
    const auto path = root.path() / platform::to_path(relative);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "exe";
  }
  std::string at(std::string_view relative) const {
    return platform::path_text(root.path() / platform::to_path(relative));
  }
  // The functions look into the tables when they are called, so entries may change after this, but
  // the machine must outlive the query.
  ProcessQuery processes() const {
    return {[this] { return snapshot; },
            [this](std::uint32_t id) -> std::optional<std::string> {
              const auto it = images.find(id);
              if (it == images.end()) return std::nullopt;
              return it->second;
            },
            [this](std::uint32_t id) -> std::optional<std::string> {
              const auto it = first_arguments.find(id);
              if (it == first_arguments.end()) return std::nullopt;
              return it->second;
            }};
  }
  // Sets a recorded folder as if this run had installed the game, so a test can see whether a
  // stopped operation leaves it alone.
  void prepare(Session& session) const {
    session.options.engine = "engine";
    session.options.assets_folder = at("package");
    **session.installed_game_folder.lock() = at("game");
  }
};

TEST(RunOperationRunningGame, TheGameRunningFromTheFolderStopsBothOperationsBeforeAnyChange) {
  for (const std::string operation : {"install", "uninstall"}) {
    RunningGameMachine machine;
    // The process id ties this entry to its image in the table below; the list itself carries just
    // the file name.
    machine.snapshot = std::vector<platform::ProcessEntry>{{40, "Game.exe"}};
    machine.images = {{40, machine.at("game/bin/Game.exe")}};
    Session session;
    machine.prepare(session);
    FakeJob job{result_with("success", "x")};
    NoEvents sink;
    const auto answer = run_operation(session, sink, {operation, machine.at("game"), "", false}, job.runner(session),
                                      machine.processes());
    // A running game is reported as an answer with the status error and no changes, not on the
    // error side, so the caller gets a message to show together with the state of the folder.
    ASSERT_TRUE(answer) << operation << ": " << answer.error();
    EXPECT_EQ((*answer)["status"], "error") << operation;
    EXPECT_EQ((*answer)["message"], std::string(kCloseGameFirst)) << operation;
    EXPECT_EQ((*answer)["changes"], "none") << operation;
    EXPECT_EQ((*answer)["valid"], false) << operation;
    // The check must come before the job, since an engine could otherwise replace files that the
    // game has open.
    EXPECT_TRUE(job.requests.empty()) << operation;
    EXPECT_FALSE(session.busy.load()) << operation;
    // The installation this run made may still be launched.
    EXPECT_EQ(installed_folder(session), machine.at("game")) << operation;

    // Once the game has ended the same request runs.
    machine.snapshot = std::vector<platform::ProcessEntry>{};
    // The session and the job are the same as before, so this also shows that the stopped attempt
    // left nothing behind that blocks a retry. The single request counted below is from this call.
    const auto again = run_operation(session, sink, {operation, machine.at("game"), "", false}, job.runner(session),
                                     machine.processes());
    ASSERT_TRUE(again) << operation << ": " << again.error();
    EXPECT_EQ(job.requests.size(), 1u) << operation;
  }
}

// Processes as a table: their names, their images (relative to the
// machine's root; none where the image cannot be read) and the first
// argument of Wine's processes (a Linux path, given to Wine's form).
struct RunningCase {
  const char* name;
  std::string executable;  // the package's text
  std::vector<platform::ProcessEntry> processes;
  std::map<std::uint32_t, std::string> images;
  std::map<std::uint32_t, std::string> wine_programs{};
};

// Whether the install request ran an engine job for the case.
bool engine_ran(const RunningCase& c, const std::function<void(RunningGameMachine&)>& prepare = {}) {
  RunningGameMachine machine(c.executable);
  if (prepare) prepare(machine);
  machine.snapshot = c.processes;
  for (const auto& [id, relative] : c.images) machine.images[id] = machine.at(relative);
  // Wine shows the Linux root as drive Z, so /tmp/x/game/a.exe is written as Z:/tmp/x/game/a.exe.
  for (const auto& [id, relative] : c.wine_programs) machine.first_arguments[id] = "Z:" + machine.at(relative);
  Session session;
  machine.prepare(session);
  FakeJob job{result_with("success", machine.at("game"))};
  NoEvents sink;
  const auto answer = run_operation(session, sink, {"install", machine.at("game"), "", false}, job.runner(session),
                                    machine.processes());
  // An operation stopped by a running game still has an answer, so this fails just for errors that
  // have nothing to do with the case, which could otherwise pass for a stopped engine.
  EXPECT_TRUE(answer) << c.name << ": " << answer.error();
  return !job.requests.empty();
}

// What counts is where the image lies, not whether it is the package's executable: an empty or
// missing executable changes nothing. The name is the fallback for an unreadable image, compared
// without regard to case, so GAME.EXE matches bin/Game.exe.
TEST(RunOperationRunningGame, AnyProgramOfTheGameFolderCounts) {
  const RunningCase cases[] = {
      // A bootstrap that started the real game under another name and ended.
      {"another program from the game folder",
       "bin/Game.exe",
       {{7, "Game-Win64-Shipping.exe"}},
       {{7, "game/Binaries/Win64/Game-Win64-Shipping.exe"}}},
      {"the folder spelled in another case", "bin/Game.exe", {{7, "Game.exe"}}, {{7, "GAME/BIN/Game.exe"}}},
      {"a process whose image cannot be read, named like the executable", "bin/Game.exe", {{7, "GAME.EXE"}}, {}},
      {"a package without an executable", "", {{7, "Game.exe"}}, {{7, "game/bin/Game.exe"}}},
      {"an executable missing from the folder", "bin/Missing.exe", {{7, "Other.exe"}}, {{7, "game/bin/Other.exe"}}},
  };
  for (const auto& c : cases) EXPECT_FALSE(engine_ran(c)) << c.name;
}

// The counterpart, where the engine must run. A plain prefix comparison would take
// game2/bin/Game.exe for a file in game, so the match has to end at a folder boundary. With a
// readable image, an equal name elsewhere is not enough.
TEST(RunOperationRunningGame, ProcessesOfOtherFoldersDoNotCount) {
  const RunningCase cases[] = {
      {"a program of the same name elsewhere", "bin/Game.exe", {{7, "Game.exe"}}, {{7, "elsewhere/Game.exe"}}},
      {"a folder whose name starts like the game's", "bin/Game.exe", {{7, "Game.exe"}}, {{7, "game2/bin/Game.exe"}}},
      {"a process whose image cannot be read, of another name", "bin/Game.exe", {{7, "Other.exe"}}, {}},
      {"the game folder itself as an image", "bin/Game.exe", {{7, "game"}}, {{7, "game"}}},
  };
  for (const auto& c : cases) EXPECT_TRUE(engine_ran(c)) << c.name;
}

// The shell itself, unpacked into the game folder, is no game.
TEST(RunOperationRunningGame, TheShellInTheGameFolderDoesNotCount) {
  // The real id of the test process is needed, since the id is what marks the entry as the shell;
  // its image lies in the game folder and would count under another id.
  const std::uint32_t shell = platform::current_process_id();
  const RunningCase c{"the shell", "bin/Game.exe", {{shell, "installer.exe"}}, {{shell, "game/installer.exe"}}};
  EXPECT_TRUE(engine_ran(c));
}

TEST(RunOperationRunningGame, ALinkIntoTheGameFolderCounts) {
  const RunningCase c{
      "a program started through a link", "bin/Game.exe", {{7, "Shortcut.exe"}}, {{7, "link/Game.exe"}}};
  bool linked = false;
  const bool ran = engine_ran(c, [&linked](RunningGameMachine& machine) {
    std::error_code error;
    // The form with an error code does not throw where links are not permitted; the failure is
    // noted and the test is skipped below.
    std::filesystem::create_directory_symlink(machine.root.path() / "game" / "bin", machine.root.path() / "link",
                                              error);
    linked = !error;
  });
  // The link is made inside engine_ran, so whether it worked is known just after the run; without
  // it the result says nothing.
  if (!linked) GTEST_SKIP() << "this system makes no links";
  EXPECT_FALSE(ran) << c.name;
}

#ifndef _WIN32
// A Windows game run by Wine: the image is Wine's loader, the first
// argument the game's program in Wine's drive form.
TEST(RunOperationRunningGame, AWineProcessOfTheGameFolderCounts) {
  // The loader's image lies outside the game folder in both cases, and its name is not the game's,
  // so the first argument alone decides.
  const RunningCase running{"Wine running the game's real program",
                            "bin/Game.exe",
                            {{7, "wine64-preloader"}},
                            {{7, "elsewhere/wine64-preloader"}},
                            {{7, "game/Binaries/Game-Shipping.exe"}}};
  EXPECT_FALSE(engine_ran(running)) << running.name;
  const RunningCase elsewhere{"Wine running another game",
                              "bin/Game.exe",
                              {{7, "wine64-preloader"}},
                              {{7, "elsewhere/wine64-preloader"}},
                              {{7, "elsewhere/Game.exe"}}};
  EXPECT_TRUE(engine_ran(elsewhere)) << elsewhere.name;
}
#endif

// Not knowing what runs is treated like a reason to stop, since going on could change files under
// a running game. Unlike a game that was found, this comes back as an error, with the system's
// text after the fixed message.
TEST(RunOperationRunningGame, AProcessListThatCannotBeReadStopsTheOperationWithItsText) {
  RunningGameMachine machine;
  machine.snapshot = std::unexpected(std::string("Access is denied. (0x80070005)"));
  Session session;
  machine.prepare(session);
  FakeJob job{result_with("success", "x")};
  NoEvents sink;
  const auto answer = run_operation(session, sink, {"install", machine.at("game"), "", false}, job.runner(session),
                                    machine.processes());
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), std::string(kRunningGameCheckFailed) + "Access is denied. (0x80070005)");
  EXPECT_TRUE(job.requests.empty());
  EXPECT_FALSE(session.busy.load());
}

// Goes from a folder held by someone else, through a job that holds it, to a folder that is free
// again. The session and the fake job are kept throughout the first part, so the count of requests
// covers both refused operations.
TEST(RunOperationGameFolderLock, AnotherOperationOnTheFolderMeansWaitingAndNoJob) {
  test_support::TestFolder game("run-operation-locked");
  const std::string folder = platform::path_text(game.path());
  Session session;
  session.options.engine = "engine";
  FakeJob job{result_with("success", folder)};
  NoEvents events;
  {
    // Another shell's engine holds the folder.
    auto elsewhere = take_game_folder_lock(folder);
    // The answer has two layers: the outer one fails when the lock could not be tried, the inner
    // one is empty when somebody else holds it.
    ASSERT_TRUE(elsewhere && elsewhere->has_value());
    for (const char* operation : {"install", "uninstall"}) {
      const auto answer =
          run_operation(session, events, {operation, folder, "", false}, job.runner(session), no_processes());
      ASSERT_TRUE(answer) << answer.error();
      // A status of its own, apart from error, lets the caller wait and try again instead of
      // reporting a failure.
      EXPECT_EQ((*answer)["status"], std::string(kStatusBusy)) << operation;
      EXPECT_EQ((*answer)["message"], std::string(kGameFolderBusy));
      EXPECT_EQ((*answer)["changes"], "none");
      EXPECT_EQ((*answer)["path"], folder);
    }
    EXPECT_TRUE(job.requests.empty()) << "no engine starts while another holds the folder";
    // Waiting for the folder must not keep the session busy, or the later attempt would be refused
    // by its own flag.
    EXPECT_FALSE(session.busy.load());
  }

  // Once it is free the job runs, holding the lock (for its engine to hold
  // too) and the Session's engine watch.
  bool held_while_running = false;
  const auto answer = run_operation(
      session, events, {"install", folder, "", false},
      [&](platform::EventSink&, const EngineRequest& request) -> std::expected<EngineResult, std::string> {
        // The request carries the lock along, so that it can be handed to the engine and not just
        // be kept by this process.
        EXPECT_NE(request.lock, nullptr);
        EXPECT_EQ(request.watch, &session.engine_watch);
        // Tries the lock from within the job. An empty inner value means it is held; a failed
        // outer one would not prove that, so both layers are tested.
        const auto other = take_game_folder_lock(folder);
        held_while_running = other && !other->has_value();
        return result_with("success", folder);
      },
      no_processes());
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["status"], "success");
  EXPECT_TRUE(held_while_running);
  // The name is made from the folder's final path, so the test has to resolve the path in the same
  // way to find the same file.
  const auto lock_file =
      platform::temporary_folder().value() / platform::to_path(game_folder_lock_name(*platform::final_path(folder)));
  EXPECT_FALSE(std::filesystem::exists(lock_file)) << "the lock file goes with the job";
  // A missing file alone would not show that the lock was let go, so it is taken once more; that
  // taking is undone at the end of the test.
  auto after = take_game_folder_lock(folder);
  ASSERT_TRUE(after && after->has_value()) << "let go once the job has ended";
  (*after)->remove();
}

}  // namespace
}  // namespace installer
