/*
 * Checks how a page request is handled when commands are described by table rows and run with a
 * task pool passed in from outside. Arguments are read against a row's specs and then fetched by
 * name, the table is searched by exact name, and the dispatcher answers through a callback. The
 * pool is tested on its own for running work on another thread, and the bridge functions for
 * parsing messages and building scripts.
 */
#include "main/command_router.h"

#include <gtest/gtest.h>

#include <future>

#include "main/command_dispatch.h"
#include "platform/page_bridge.h"

namespace installer {
namespace {

// The third field marks an argument that may be missing or null. Only url sets it; the other two
// leave it at its default and are refused when absent.
constexpr ArgSpec kArgs[] = {
    {"operation", ArgType::string},
    {"backup", ArgType::boolean},
    {"url", ArgType::string, true},
};
// Fetches operation and backup without a check, because read_arguments() has already refused input
// that lacks them. Only url needs testing for a value.
CommandAnswer echo(const CommandArgs& args, CommandContext&) {
  Json out = Json::object();
  out["operation"] = args.string("operation");
  out["backup"] = args.boolean("backup");
  if (auto url = args.optional_string("url")) out["url"] = *url;
  return out;
}
// Supplies the command name and the specs to read_arguments(). The test calls echo directly, so
// the thread kind and the handler stored here play no part.
const CommandRow kRow{"test_command", CommandThread::task, kArgs, echo};

struct ArgCase {
  const char* args;
  const char* expected;  // JSON answer, or the start of the error
  bool ok;
};

TEST(ReadArguments, ByExactNameAndJsonType) {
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
    const auto read = read_arguments(kRow, Json::parse(c.args));
    // Ends the test on a mismatch, since the branches below use the value or the error unchecked.
    ASSERT_EQ(read.has_value(), c.ok) << c.args;
    if (c.ok) {
      // A context needs a sink, and echo emits nothing, so this one drops whatever it gets.
      class : public EventSink {
        void emit(std::string_view, const Json&) override {}
      } events;
      const SystemServices services;
      CommandContext context{session, events, services};
      EXPECT_EQ(echo(*read, context)->dump(), c.expected) << c.args;
    } else {
      EXPECT_TRUE(read.error().starts_with(c.expected)) << c.args << " -> " << read.error();
    }
  }
}

TEST(CommandTable, NamesAreUniqueAndExact) {
  for (const auto& row : command_table()) {
    // Compares addresses, so a duplicate name fails: both rows would find the same entry.
    EXPECT_EQ(find_command(row.name), &row);
  }
  EXPECT_NE(find_command("package_info"), nullptr);
  EXPECT_EQ(find_command("Package_Info"), nullptr);
  EXPECT_EQ(find_command("package_info "), nullptr);
  EXPECT_EQ(find_command(""), nullptr);
}

class CountingEvents : public EventSink {
 public:
  void emit(std::string_view, const Json&) override {}
};

TEST(Dispatcher, UnknownNamesAreRefusedAndWindowCommandsAnswerAtOnce) {
  Session session;
  CountingEvents events;
  const SystemServices services;
  // Declared before the dispatcher that is given it, so it is destroyed after it.
  TaskPool pool(2);
  CommandDispatcher dispatcher(session, events, services, pool);

  std::vector<std::pair<bool, Json>> answers;
  auto collect = [&answers](bool ok, Json value) { answers.emplace_back(ok, std::move(value)); };
  dispatcher.dispatch("no_such_command", Json::object(), nullptr, collect);
  // Makes the following close_window call meet a running operation; the unknown name before it
  // does not depend on this.
  session.busy = true;
  dispatcher.dispatch("close_window", Json::object(), nullptr, collect);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_FALSE(answers[0].first);
  EXPECT_EQ(answers[0].second, "command no_such_command not found");
  EXPECT_FALSE(answers[1].first);
  EXPECT_EQ(answers[1].second, "Дождитесь завершения операции");
}

TEST(TaskPool, RunsTasksOnOtherThreadsAndJoinsOnDestruction) {
  // Lives outside the block, so it still exists while the pool finishes the task that refers to
  // it.
  std::promise<std::thread::id> ran;
  auto future = ran.get_future();
  {
    TaskPool pool(2);
    pool.submit([&ran] { ran.set_value(std::this_thread::get_id()); });
    // get() blocks until the task has run, so the comparison cannot come too early. This thread is
    // still alive, so its id cannot have been reused by a worker.
    EXPECT_NE(future.get(), std::this_thread::get_id());
  }
}

TEST(PageBridge, ParsesOnlyWellFormedMessages) {
  const auto invoke = parse_bridge_message(R"({"kind":"invoke","id":7,"command":"package_info","args":{"a":1}})");
  ASSERT_TRUE(std::holds_alternative<InvokeMessage>(invoke));
  EXPECT_EQ(std::get<InvokeMessage>(invoke).id, 7u);
  EXPECT_EQ(std::get<InvokeMessage>(invoke).command, "package_info");
  EXPECT_EQ(std::get<InvokeMessage>(invoke).args, Json::parse(R"({"a":1})"));

  EXPECT_TRUE(std::holds_alternative<StartDraggingMessage>(parse_bridge_message(R"({"kind":"start-dragging"})")));
  // Each text breaks one rule, such as a negative id, an id given as text, or an invoke without a
  // command; all must give a BadMessage.
  for (const char* bad : {"", "[]", "{", R"({"kind":"eval","code":"x"})", R"({"kind":"invoke","id":-1,"command":"x"})",
                          R"({"kind":"invoke","id":1})", R"({"kind":"invoke","id":"1","command":"x"})"}) {
    EXPECT_TRUE(std::holds_alternative<BadMessage>(parse_bridge_message(bad))) << bad;
  }
}

TEST(PageBridge, AnswersAreScriptSafeJson) {
  // The line separator U+2028 is expected as an escape within the script, while the closing tag
  // passes unchanged.
  EXPECT_EQ(answer_script(3, false, Json("a\u2028b</script>")),
            "window.__installerBridge&&window.__installerBridge.settle(3,false,\"a\\u2028b</script>\");");
  EXPECT_EQ(event_script("installer-progress", Json::parse(R"({"phase":"copy","completed":1,"total":2})")),
            "window.__installerBridge&&window.__installerBridge.deliver(\"installer-progress\","
            "{\"phase\":\"copy\",\"completed\":1,\"total\":2});");
}

}  // namespace
}  // namespace installer
