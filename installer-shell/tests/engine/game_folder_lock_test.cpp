/*
 * Tests the lock that lets one operation at a time work on a game folder. Taking it has three
 * outcomes: an error, an empty optional when the folder is already held, or the lock itself, which
 * is given up when the optional is reset. The lock's name is derived from the folder's path, so
 * different spellings of one folder must lead to the same name.
 */
#include "engine/game_folder_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <regex>
#include <thread>

#include "platform/files.h"
#include "support/test_folder.h"
#include "text/path_rules.h"

namespace installer {
namespace {

struct NameCase {
  const char* a;
  const char* b;
  bool same;
};

TEST(GameFolderLockName, FollowsTheFinalPathsComparison) {
  std::vector<NameCase> cases = {
      {"/Games/Example", "/games/EXAMPLE", true},
      {"/Games/Example", "/Games/Example2", false},
      {"/Игры/Пример", "/игры/пример", false},  // only ASCII is folded
      {"C:\\Games\\X", "c:\\games\\x", true},
  };
  if (kWindowsPaths) {
    cases.push_back({"\\\\?\\C:\\Games\\X", "C:\\games\\x", true});
    cases.push_back({"\\\\?\\UNC\\server\\share\\X", "\\\\SERVER\\share\\x", true});
  }
  for (const auto& c : cases) {
    EXPECT_EQ(game_folder_lock_name(c.a) == game_folder_lock_name(c.b), c.same) << c.a << " / " << c.b;
  }
  // The whole name must match, so nothing of the path, such as a separator, can show up in it.
  EXPECT_TRUE(
      std::regex_match(game_folder_lock_name("/Games/Example"), std::regex("lumetra-installer-lock-[0-9a-f]{16}")));
}

TEST(GameFolderLock, OneHolderPerFolder) {
  test_support::TestFolder games("game-folder-lock");
  const std::filesystem::path one = games.path() / "One";
  const std::filesystem::path two = games.path() / "Two";
  std::filesystem::create_directories(one);
  std::filesystem::create_directories(two);

  auto held = take_game_folder_lock(platform::path_text(one));
  ASSERT_TRUE(held) << held.error();
  ASSERT_TRUE(held->has_value());
  // The lock is refused even to the thread that already holds it, so it cannot be taken twice in a
  // nested call.
  const auto again = take_game_folder_lock(platform::path_text(one));
  ASSERT_TRUE(again) << again.error();
  EXPECT_FALSE(again->has_value()) << "a second operation on the folder waits";
  // The same folder written otherwise is the same folder.
  const auto dotted = take_game_folder_lock(platform::path_text(one / "."));
  ASSERT_TRUE(dotted) << dotted.error();
  EXPECT_FALSE(dotted->has_value());
  const auto other = take_game_folder_lock(platform::path_text(two));
  ASSERT_TRUE(other) << other.error();
  EXPECT_TRUE(other->has_value()) << "another game folder is free";
  if (!kWindowsPaths) {
    // A link to the folder resolves to it.
    std::filesystem::create_directory_symlink(one, games.path() / "Link");
    const auto linked = take_game_folder_lock(platform::path_text(games.path() / "Link"));
    ASSERT_TRUE(linked) << linked.error();
    EXPECT_FALSE(linked->has_value());
  }
  // The refused attempts above hold empty optionals, so this reset alone frees the folder.
  held->reset();
  const auto freed = take_game_folder_lock(platform::path_text(one));
  ASSERT_TRUE(freed) << freed.error();
  EXPECT_TRUE(freed->has_value());
}

TEST(GameFolderLock, TheWaitEndsWhenTheHolderLetsGoOrOnAStop) {
  test_support::TestFolder game("game-folder-wait");
  const std::string folder = platform::path_text(game.path());
  auto held = take_game_folder_lock(folder);
  ASSERT_TRUE(held && held->has_value());

  std::atomic<bool> waited{false};
  std::jthread waiter([&] {
    // An empty stop token can never be triggered, so only the release of the lock can end this
    // wait.
    EXPECT_TRUE(wait_for_free_game_folder(folder, {}, std::chrono::milliseconds(5)));
    waited = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(waited.load()) << "still held: still waiting";
  // Must come before the join, which would otherwise wait forever.
  held->reset();
  waiter.join();
  EXPECT_TRUE(waited.load());

  // A stop request (the window closing) ends a wait on a held folder.
  auto again = take_game_folder_lock(folder);
  ASSERT_TRUE(again && again->has_value());
  std::stop_source stop;
  // The wait returns true on a stop as well, so true does not mean that the folder is free. The
  // stop may be requested before this thread starts waiting; the token keeps the request, so the
  // wait still ends.
  std::jthread stopped([&] { EXPECT_TRUE(wait_for_free_game_folder(folder, stop.get_token())); });
  stop.request_stop();
  stopped.join();
}

}  // namespace
}  // namespace installer
