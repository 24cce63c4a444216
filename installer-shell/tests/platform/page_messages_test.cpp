/*
 * Feeds raw message texts from the page into the router and checks what comes out: calls to the
 * shell, scripts that carry the answers back, or a request to drag the window. A helper wires the
 * router to recording callbacks and returns what they saw, so each test compares a plain record.
 * Every text starts with fresh handlers and an empty record. Bad input must leave no trace in any
 * of the three.
 */
#include "platform/page/page_messages.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/page/page_bridge.h"

namespace installer::platform {
namespace {

// The router needs a window to hand to the call handler; this one reports success and does
// nothing.
class NoWindow final : public WindowControl {
 public:
  std::expected<void, std::string> minimize() override { return {}; }
  std::expected<void, std::string> close() override { return {}; }
};

struct Recorded {
  std::vector<std::pair<std::string, installer::Json>> calls;
  std::vector<std::string> scripts;
  int drags = 0;
};

// Routes one text; every call is answered at once with {"echo": command}.
Recorded route(std::string_view text) {
  // The callbacks hold references to this local record, which is enough because the handler
  // replies before it returns.
  Recorded seen;
  NoWindow window;
  WebViewHostHandlers handlers;
  handlers.on_page_call = [&seen](const std::string& command, const installer::Json& args, WindowControl&,
                                  PageReply reply) {
    seen.calls.emplace_back(command, args);
    // The command named "fails" is answered as a failure, so both outcomes can be tested with one
    // handler.
    reply(command != "fails", installer::Json{{"echo", command}});
  };
  route_page_message(text, {&handlers, &window, [&seen](std::string script) { seen.scripts.push_back(script); },
                            [&seen] { ++seen.drags; }});
  return seen;
}

TEST(PageMessages, CallsReachTheShellAndTheirAnswersSettleTheCall) {
  struct Case {
    std::string_view text;
    std::string command;
    installer::Json args;
    std::uint64_t id;
    bool ok;
  };
  // The third row has no args and must arrive as an empty object, not as null. In the second, the
  // doubled backslash is a JSON escape and becomes a single one.
  const Case cases[] = {
      {R"({"kind":"invoke","id":7,"command":"package_info","args":{}})", "package_info", installer::Json::object(), 7,
       true},
      {R"({"kind":"invoke","id":8,"command":"inspect_game","args":{"path":"C:\\Игры"}})", "inspect_game",
       installer::Json{{"path", "C:\\Игры"}}, 8, true},
      {R"({"kind":"invoke","id":9,"command":"close_window"})", "close_window", installer::Json::object(), 9, true},
      {R"({"kind":"invoke","id":10,"command":"fails","args":{}})", "fails", installer::Json::object(), 10, false},
  };
  for (const Case& test : cases) {
    const Recorded seen = route(test.text);
    ASSERT_EQ(seen.calls.size(), 1u) << test.text;
    EXPECT_EQ(seen.calls[0].first, test.command);
    EXPECT_EQ(seen.calls[0].second, test.args);
    ASSERT_EQ(seen.scripts.size(), 1u);
    // The script must carry the id of the call, since that is what ties an answer to its request.
    EXPECT_EQ(seen.scripts[0], answer_script(test.id, test.ok, installer::Json{{"echo", test.command}}));
    EXPECT_EQ(seen.drags, 0);
  }
}

TEST(PageMessages, StartDraggingGoesToTheWindow) {
  const Recorded seen = route(R"({"kind":"start-dragging"})");
  EXPECT_EQ(seen.drags, 1);
  EXPECT_TRUE(seen.calls.empty());
  EXPECT_TRUE(seen.scripts.empty());
}

TEST(PageMessages, MalformedMessagesAreDropped) {
  // An id must be a number that is not negative: -1, the text "1" and a missing id are all dropped
  // without an answer. The last text lacks its closing brace, so it is no valid JSON although its
  // fields look right.
  for (const std::string_view text :
       {"", "not json", "[]", "\"invoke\"", R"({"kind":"other"})",
        R"({"kind":"invoke","id":-1,"command":"package_info"})",
        R"({"kind":"invoke","id":"1","command":"package_info"})", R"({"kind":"invoke","id":1,"command":7})",
        R"({"kind":"invoke","command":"x"})", R"({"kind":"invoke","id":1,"command":"package_info")"}) {
    const Recorded seen = route(text);
    EXPECT_TRUE(seen.calls.empty()) << text;
    EXPECT_TRUE(seen.scripts.empty()) << text;
    EXPECT_EQ(seen.drags, 0) << text;
  }
}

}  // namespace
}  // namespace installer::platform
