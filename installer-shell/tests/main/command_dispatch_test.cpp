/*
 * Follows a page request along its route: bridge text is parsed into a message, the JSON arguments
 * are read into a typed struct, the command name is looked up in the table, and the dispatcher
 * answers through a callback. The reading and lookup tests call those steps directly, while the
 * dispatcher tests go through dispatch(). To hold task commands open, a picker blocks inside
 * pick_folder() and a locked collector gathers the replies. Those tests keep a fixed order:
 * dispatch, wait until the pickers are open, check, release the picker, and only then let the
 * dispatcher go out of scope.
 */
#include "main/command_dispatch.h"

#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

#include "discovery/inspect_game.h"
#include "launch/launch_game.h"
#include "platform/page/page_bridge.h"
#include "support/event_sinks.h"

namespace installer {
namespace {

using test_support::NoEvents;

// A command as the build writes one from the page protocol's record.
struct TestCommand {
  static constexpr std::string_view kName = "test_command";
  struct Args {
    std::string operation;
    bool backup{};
    std::optional<std::string> url;
  };
  // Row i describes the member at position i of kMembers, so the two lists must keep the same
  // order. The last value marks a member that may be left out or null: url may, while a missing
  // backup is an error.
  static constexpr std::array<page_protocol::RecordedValue, 3> kRecord{{
      {"operation", "string", false},
      {"backup", "boolean", false},
      {"url", "string", true},
  }};
  static constexpr auto kMembers = std::tuple{&Args::operation, &Args::backup, &Args::url};
};
// Writes back what was read, so that a case can compare the whole struct as text. The keys are set
// in the order the expected strings list them. An empty url is left out, which makes a null url
// and a missing one look the same.
CommandAnswer echo(const TestCommand::Args& args, CommandContext&) {
  Json out = Json::object();
  out["operation"] = args.operation;
  out["backup"] = args.backup;
  if (args.url) out["url"] = *args.url;
  return out;
}

struct ArgCase {
  const char* args;
  const char* expected;  // JSON answer, or the start of the error
  bool ok;
};

TEST(ReadArguments, ByExactNameAndJsonType) {
  // An unknown key is ignored, but no value is converted: neither the text "true" nor the number 1
  // passes for a boolean. Names are case-sensitive, so "Operation" leaves operation missing. An
  // array has no members at all and fails on the first one, operation.
  const ArgCase cases[] = {
      {R"({"operation":"install","backup":true})", R"({"operation":"install","backup":true})", true},
      {R"({"operation":"install","backup":false,"url":null,"extra":1})", R"({"operation":"install","backup":false})",
       true},
      {R"({"operation":"install","backup":true,"url":"https://x"})",
       R"({"operation":"install","backup":true,"url":"https://x"})", true},
      {R"({"operation":"install","backup":"true"})", "invalid args `backup` for command `test_command`", false},
      {R"({"operation":"install","backup":1})", "invalid args `backup`", false},
      {R"({"operation":"install"})", "invalid args `backup` for command `test_command`: missing", false},
      {R"({"operation":null,"backup":true})", "invalid args `operation`", false},
      {R"({"Operation":"install","backup":true})", "invalid args `operation`", false},
      {R"({"operation":"install","backup":true,"url":5})", "invalid args `url`", false},
      {R"([])", "invalid args `operation`", false},
  };
  Session session;
  for (const auto& c : cases) {
    const auto read = read_arguments<TestCommand>(Json::parse(c.args));
    // An assertion that ends the test, because the branches below use the value or the error
    // without checking again, and taking the wrong one from std::expected is undefined behaviour.
    ASSERT_EQ(read.has_value(), c.ok) << c.args;
    if (c.ok) {
      NoEvents events;
      const SystemServices services;
      CommandContext context{session, events, services};
      EXPECT_EQ(echo(*read, context)->dump(), c.expected) << c.args;
    } else {
      EXPECT_TRUE(read.error().starts_with(c.expected)) << c.args << " -> " << read.error();
    }
  }
}

// The engine commands take the page's job token, which their progress
// events carry back; it is optional and must be text.
TEST(CommandTable, EngineCommandsTakeAnOptionalJobToken) {
  struct JobCase {
    const char* command;
    const char* args;
    bool ok;
  };
  const JobCase cases[] = {
      {"inspect_game", R"({"path":""})", true},
      {"inspect_game", R"({"path":"","job":"inspect-1"})", true},
      {"inspect_game", R"({"path":"","job":null})", true},
      {"inspect_game", R"({"path":"","job":1})", false},
      {"run_operation", R"({"operation":"install","path":"/g","gender":"","backup":true,"job":"install-2"})", true},
      {"run_operation", R"({"operation":"install","path":"/g","gender":"","backup":true,"job":true})", false},
  };
  // The job token as read for the command, or the reading's error.
  auto job_of = [](const auto& read) -> std::expected<std::optional<std::string>, std::string> {
    if (!read) return std::unexpected(read.error());
    return read->job;
  };
  // Picks the template argument from a run-time name. Any name other than inspect_game is read as
  // run_operation, so a case for a third command needs a branch here.
  auto read_job = [&](std::string_view command, const Json& args) {
    if (command == page_protocol::InspectGame::kName) return job_of(read_arguments<page_protocol::InspectGame>(args));
    return job_of(read_arguments<page_protocol::RunOperation>(args));
  };
  for (const auto& c : cases) {
    ASSERT_NE(find_command(c.command), nullptr) << c.command;
    const auto read = read_job(c.command, Json::parse(c.args));
    EXPECT_EQ(read.has_value(), c.ok) << c.command << " " << c.args;
    if (!c.ok) {
      EXPECT_TRUE(read.error().starts_with("invalid args `job`")) << read.error();
    }
    // Among these cases a hyphen occurs only in the tokens inspect-1 and install-2, so this
    // selects the ones whose token must come through. A missing or null job also reads well but
    // leaves the optional empty. A hyphen in a path would select its case too.
    if (c.ok && std::string_view(c.args).find("-") != std::string_view::npos) {
      EXPECT_TRUE(read->has_value()) << c.args;
    }
  }
}

TEST(CommandTable, NamesAreUniqueAndExact) {
  for (const auto& row : command_table()) {
    // Compares addresses, not contents: if two rows shared a name, the lookup would return the
    // same row for both and one comparison would fail. The loop variable must stay a reference, as
    // a copy would have another address.
    EXPECT_EQ(find_command(row.name), &row);
  }
  EXPECT_NE(find_command("package_info"), nullptr);
  EXPECT_EQ(find_command("Package_Info"), nullptr);
  EXPECT_EQ(find_command("package_info "), nullptr);
  EXPECT_EQ(find_command(""), nullptr);
}

TEST(Dispatcher, UnknownNamesAreRefusedAndWindowCommandsAnswerAtOnce) {
  Session session;
  NoEvents events;
  const SystemServices services;
  CommandDispatcher dispatcher(session, events, services);

  // Both answers are expected before dispatch() returns, on this thread, so the vector needs no
  // lock and its size is checked without waiting.
  std::vector<std::pair<bool, Json>> answers;
  auto collect = [&answers](bool ok, Json value) { answers.emplace_back(ok, std::move(value)); };
  dispatcher.dispatch("no_such_command", Json::object(), nullptr, collect);
  // Set between the two calls so that close_window meets a running operation and is refused with
  // the text checked below.
  session.busy = true;
  dispatcher.dispatch("close_window", Json::object(), nullptr, collect);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_FALSE(answers[0].first);
  EXPECT_EQ(answers[0].second, "command no_such_command not found");
  EXPECT_FALSE(answers[1].first);
  EXPECT_EQ(answers[1].second, "Дождитесь завершения операции");
}

// A chooser the user leaves open until the test lets go; counts the
// choosers on screen.
class HeldPicker : public platform::FolderPicker {
 public:
  // Counts itself before blocking, so that wait_for_open() sees the call as open. Waiting gives up
  // the mutex, which lets further calls in and lets release() set the flag. The test and the
  // blocked calls share one condition variable, so notify_one() could wake the wrong waiter.
  std::expected<std::optional<std::string>, std::string> pick_folder() override {
    std::unique_lock lock(mutex_);
    ++open_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
    return std::optional<std::string>("/games/chosen");
  }
  // Waits for an exact count, and open_ never goes down. If three calls may already be open,
  // waiting for two can block forever.
  void wait_for_open(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return open_ == count; });
  }
  void release() {
    const std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int open_ = 0;
  // Never set back, so a call that arrives after release() returns at once.
  bool released_ = false;
};

// Collects answers from any thread.
class Answers {
 public:
  // The callback keeps a pointer to this object, which must therefore outlive every command it was
  // handed to.
  platform::PageReply reply() {
    return [this](bool ok, Json value) {
      const std::lock_guard lock(mutex_);
      answers_.emplace_back(ok, std::move(value));
      changed_.notify_all();
    };
  }
  // Returns a copy taken under the lock, in order of arrival. It may hold more than count answers.
  std::vector<std::pair<bool, Json>> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return answers_.size() >= count; });
    return answers_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<bool, Json>> answers_;
};

// A dispatcher's world whose folder chooser stays open until released.
class HeldChooser : public testing::Test {
 protected:
  // The services point at the fixture's own picker. Tests create the dispatcher in an inner block,
  // so it is gone before the picker and the collector are.
  HeldChooser() { services.folder_picker = &picker; }
  Session session;
  NoEvents events;
  HeldPicker picker;
  SystemServices services;
  Answers held;
};

TEST_F(HeldChooser, TaskCommandsStartAtOnceHoweverManyOthersWait) {
  Answers quick;
  {
    CommandDispatcher dispatcher(session, events, services);
    // More open choosers than a small fixed pool would have threads.
    constexpr int kOpen = 20;
    for (int i = 0; i < kOpen; ++i) dispatcher.dispatch("browse_game", Json::object(), nullptr, held.reply());
    // Without this wait some of the twenty calls might not have started yet, and a quick launch
    // answer would prove nothing about waiting behind them.
    picker.wait_for_open(kOpen);
    // A launch with nothing installed answers while every chooser is open.
    dispatcher.dispatch("launch_game", Json::object(), nullptr, quick.reply());
    const auto launch = quick.wait_for(1);
    EXPECT_EQ(launch[0], std::make_pair(false, Json(std::string(kFinishInstallationFirst))));
    // Must come before the wait below: no chooser returns until it is released, so the twenty
    // answers would never arrive.
    picker.release();
    const auto chosen = held.wait_for(kOpen);
    for (const auto& answer : chosen) EXPECT_EQ(answer, std::make_pair(true, Json("/games/chosen")));
  }
}

TEST_F(HeldChooser, TaskCommandsBeyondTheLimitAreRefusedAtOnce) {
  std::vector<std::pair<bool, Json>> refused;
  {
    // The last argument limits the tasks to two, so the third browse_game is the one refused.
    CommandDispatcher dispatcher(session, events, services, 2);
    dispatcher.dispatch("browse_game", Json::object(), nullptr, held.reply());
    dispatcher.dispatch("browse_game", Json::object(), nullptr, held.reply());
    picker.wait_for_open(2);
    // Answered before dispatch returns.
    dispatcher.dispatch("browse_game", Json::object(), nullptr,
                        [&refused](bool ok, Json value) { refused.emplace_back(ok, std::move(value)); });
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0], std::make_pair(false, Json(std::string(kTooManyTasks))));
    picker.release();
    // Two answers, not three: the refused call went to its own callback.
    EXPECT_EQ(held.wait_for(2).size(), 2u);
  }
}

TEST(PageBridge, ParsesOnlyWellFormedMessages) {
  const auto invoke =
      platform::parse_bridge_message(R"({"kind":"invoke","id":7,"command":"package_info","args":{"a":1}})");
  // Stops the test here if parsing failed, since std::get throws on a variant that holds another
  // type.
  ASSERT_TRUE(std::holds_alternative<platform::InvokeMessage>(invoke));
  EXPECT_EQ(std::get<platform::InvokeMessage>(invoke).id, 7u);
  EXPECT_EQ(std::get<platform::InvokeMessage>(invoke).command, "package_info");
  EXPECT_EQ(std::get<platform::InvokeMessage>(invoke).args, Json::parse(R"({"a":1})"));

  EXPECT_TRUE(std::holds_alternative<platform::StartDraggingMessage>(
      platform::parse_bridge_message(R"({"kind":"start-dragging"})")));
  // In turn: empty text, an array, cut-off JSON, an unknown kind, a negative id, a missing
  // command, and an id given as text.
  for (const char* bad : {"", "[]", "{", R"({"kind":"eval","code":"x"})", R"({"kind":"invoke","id":-1,"command":"x"})",
                          R"({"kind":"invoke","id":1})", R"({"kind":"invoke","id":"1","command":"x"})"}) {
    EXPECT_TRUE(std::holds_alternative<platform::BadMessage>(platform::parse_bridge_message(bad))) << bad;
  }
}

TEST(PageBridge, AnswersAreScriptSafeJson) {
  // U+2028 must come out as a six-character escape, because older JavaScript rules treat the raw
  // character as a line end inside a string literal. The closing script tag stays as it is.
  EXPECT_EQ(platform::answer_script(3, false, Json("a\u2028b</script>")),
            "window.__installerBridge&&window.__installerBridge.settle(3,false,\"a\\u2028b</script>\");");
  EXPECT_EQ(platform::event_script("installer-progress", Json::parse(R"({"phase":"copy","completed":1,"total":2})")),
            "window.__installerBridge&&window.__installerBridge.deliver(\"installer-progress\","
            "{\"phase\":\"copy\",\"completed\":1,\"total\":2});");
}

}  // namespace
}  // namespace installer
