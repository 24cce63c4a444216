/*
 * Checks how an argument list ends up in a Session, and how state shared by running tasks behaves.
 * read_run_options parses the arguments, fill_session carries the result into session.options, and
 * a table compares the outcome field by field. Two smaller tests take the opened path and the
 * single option lookup on their own. The last two depend on the order of calls: a lock that stays
 * refused once a holder has thrown, and an OperationWatch whose answers follow from what it was
 * told before.
 */
#include "kernel/session.h"

#include <gtest/gtest.h>

#include "kernel/operation_watch.h"

#include <stdexcept>

namespace installer {
namespace {

using Args = std::vector<std::string>;

// Each row states the whole outcome, defaults included, so an option that leaks into another field
// shows up. Options are looked up independently: with --assets --engine C:\e.exe the assets folder
// becomes "--engine", and --engine still finds C:\e.exe as its own value.
struct CommandLineCase {
  // Becomes part of the generated test name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  Args args;
  std::string assets;
  std::string mode;
  std::string game_root;
  // nullopt is a session without an engine, also when a screenshot run drops the one given. An
  // empty string differs from that: it is what --engine followed by "" yields.
  std::optional<std::string> engine;
  bool preview;
  RunKind kind;
};

class CommandLine : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, FillsTheSession) {
  const auto& c = GetParam();
  Session session;
  fill_session(read_run_options(c.args), session);
  EXPECT_EQ(session.options.assets_folder, c.assets);
  EXPECT_EQ(session.options.mode, c.mode);
  EXPECT_EQ(session.options.game_root, c.game_root);
  EXPECT_EQ(session.options.engine, c.engine);
  EXPECT_EQ(session.options.preview, c.preview);
  // The kind is compared on the parsed options, so the same arguments are parsed a second time
  // here.
  EXPECT_EQ(read_run_options(c.args).kind, c.kind);
  EXPECT_FALSE(session.busy.load());
  // The first star takes the guard out of the lock's result, the second reaches the guarded value.
  // A new session has no folder yet.
  EXPECT_EQ(**session.installed_game_folder.lock(), std::nullopt);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLine,
    testing::Values(
        CommandLineCase{"no_arguments", {"shell"}, "", "install", "", std::nullopt, false, RunKind::normal},
        CommandLineCase{"assets_last", {"shell", "--assets"}, "", "install", "", std::nullopt, false, RunKind::normal},
        CommandLineCase{"value_that_looks_like_an_option",
                        {"shell", "--assets", "--engine", "C:\\e.exe"},
                        "--engine", "install", "", "C:\\e.exe", false, RunKind::normal},
        CommandLineCase{"first_occurrence_wins",
                        {"shell", "--mode", "uninstall", "--mode", "install"},
                        "", "uninstall", "", std::nullopt, false, RunKind::normal},
        CommandLineCase{"joined_with_equals_not_recognised",
                        {"shell", "--mode=uninstall"}, "", "install", "", std::nullopt, false, RunKind::normal},
        CommandLineCase{"screenshot_never_has_an_engine",
                        {"shell", "--screenshot", "out.png", "--engine", "e.exe"},
                        "", "install", "", std::nullopt, false, RunKind::screenshot},
        CommandLineCase{"screenshot_wins_over_preview",
                        {"shell", "--preview", "--screenshot", "out.png"},
                        "", "install", "", std::nullopt, true, RunKind::screenshot},
        CommandLineCase{"preview_as_a_value_also_sets_the_flag",
                        {"shell", "--game-root", "--preview"},
                        "", "install", "--preview", std::nullopt, true, RunKind::preview},
        CommandLineCase{"preview_is_case_sensitive",
                        {"shell", "--PREVIEW"}, "", "install", "", std::nullopt, false, RunKind::normal},
        CommandLineCase{"empty_value_is_a_value",
                        {"shell", "--engine", "", "--mode", "whatever"},
                        "", "whatever", "", "", false, RunKind::normal},
        CommandLineCase{"program_path_counts_as_an_argument",
                        {"--mode", "uninstall"}, "", "uninstall", "", std::nullopt, false, RunKind::normal}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// The path a file manager's "Open with" passes: any argument that is not an
// option and not the value of the option right before it.
TEST(OpenedPath, IsTheFirstArgumentThatIsNoOptionNorAValue) {
  struct Case {
    Args args;
    std::optional<std::string> opened;
  };
  // The first argument is the program and does not count as a path here, though the option lookup
  // does search it. With --assets --engine e.exe nothing is opened: e.exe follows an option name
  // that takes a value, even though that name is itself the value of --assets. An unknown flag
  // takes no value, so the pkg after it is opened.
  const Case cases[] = {
      {{"shell"}, std::nullopt},
      {{"shell", "/home/p/перевод"}, "/home/p/перевод"},
      {{"shell", "/home/p/a", "/home/p/b"}, "/home/p/a"},
      {{"shell", "--preview", "setup.bin"}, "setup.bin"},
      {{"shell", "--assets", "pkg"}, std::nullopt},
      {{"shell", "--mode", "uninstall", "pkg"}, "pkg"},
      {{"shell", "--screenshot", "out.png", "--screenshot-profile", "p"}, std::nullopt},
      {{"shell", "--assets", "--engine", "e.exe"}, std::nullopt},
      {{"shell", "--unknown-flag", "pkg"}, "pkg"},
      {{"shell", "--json", "--check-package", "pkg"}, std::nullopt},
      {{"shell", ""}, std::nullopt},
      {{"/usr/bin/lumetra-installer"}, std::nullopt},
  };
  for (const Case& c : cases) {
    // The rows have no names, so a failure prints the arguments to tell which one it was.
    EXPECT_EQ(read_run_options(c.args).opened, c.opened) << testing::PrintToString(c.args);
  }
}

TEST(OptionValue, IsTheArgumentAfterTheFirstExactName) {
  const Args args{"shell", "--layout", "compact", "--layout", "full"};
  EXPECT_EQ(option_value(args, "--layout"), "compact");
  EXPECT_EQ(option_value(args, "--lay"), std::nullopt);
  // The lookup does not ask for leading dashes: any text equal to an argument serves as a name,
  // and the next argument is its value.
  EXPECT_EQ(option_value(args, "compact"), "--layout");
  // The name is found, but as the last argument it has nothing after it.
  EXPECT_EQ(option_value(args, "full"), std::nullopt);
}

TEST(SessionLock, HolderThatFailsPoisonsItForLaterTakers) {
  Session session;
  {
    // The inner scope gives the guard back before the same thread locks again below. Leaving it
    // normally does not poison the lock.
    auto guard = session.installed_game_folder.lock();
    ASSERT_TRUE(guard);
    **guard = "/games/x";
  }
  EXPECT_EQ(**session.installed_game_folder.lock(), "/games/x");

  // The guard is still alive when the exception leaves the block, so it is destroyed during
  // unwinding, and that is what marks the lock.
  EXPECT_THROW(
      {
        auto guard = session.installed_game_folder.lock();
        ASSERT_TRUE(guard);
        throw std::runtime_error("task failed while holding the lock");
      },
      std::runtime_error);

  // Two rounds show that a refused attempt does not clear the poison.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto again = session.installed_game_folder.lock();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "poisoned lock: another task failed inside");
  }
}

}  // namespace
// The offer to end a silent engine: only a silent engine may be ended, and
// a progress line seen first withdraws the offer.
TEST(OperationWatch, OnlyASilentEngineIsEnded) {
  // The calls below form one sequence and cannot be reordered: each answer depends on the state
  // the earlier calls left, from working to silent, back to working, silent again and then ending.
  OperationWatch watch;
  EXPECT_FALSE(watch.request_end()) << "a working engine is not ended";
  EXPECT_TRUE(watch.fall_silent());
  EXPECT_FALSE(watch.fall_silent()) << "the offer is made once";
  EXPECT_TRUE(watch.hear_progress());
  EXPECT_FALSE(watch.request_end()) << "the line came first: the offer is withdrawn";
  // A withdrawn offer is not gone for good: a second silence makes it again, and this time the
  // request is accepted.
  EXPECT_TRUE(watch.fall_silent());
  EXPECT_TRUE(watch.request_end());
  EXPECT_TRUE(watch.ending());
  EXPECT_FALSE(watch.hear_progress()) << "a line after the answer does not undo the end";
  EXPECT_TRUE(watch.ending());
  watch.start();
  EXPECT_FALSE(watch.ending()) << "a new job starts working";
}

}  // namespace installer
