// The page protocol's record (web/src/page-protocol.json, generated into
// kernel/page_protocol.h) against what the shell really takes and sends: the
// command table row for row, and the progress event member for member.
#include "kernel/page_protocol.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>

#include "engine/job_events.h"
#include "engine/job_files.h"
#include "main/command_table.h"
#include "platform/page/page_bridge.h"

namespace installer {
namespace {

using Value = std::tuple<std::string, std::string, bool>;  // name, JSON type, optional
using Signatures = std::map<std::string, std::set<Value>>;

// Indexing the map creates an entry even for a command without arguments, so such commands are
// compared too. Arguments go into a set, so their order does not count, while a different name,
// type or optional flag does.
Signatures table_signatures() {
  Signatures signatures;
  for (const CommandRow& row : command_table()) {
    auto& args = signatures[std::string(row.name)];
    for (const auto& arg : row.args) args.emplace(std::string(arg.name), std::string(arg.type), arg.optional);
  }
  return signatures;
}

// Builds the same shape from the generated record, so that the two sides can be compared with ==.
Signatures recorded_signatures() {
  Signatures signatures;
  for (const auto& command : page_protocol::kCommands) {
    auto& args = signatures[std::string(command.name)];
    for (const auto& arg : command.args) args.emplace(std::string(arg.name), std::string(arg.type), arg.optional);
  }
  return signatures;
}

TEST(PageProtocol, EveryCommandOfTheTableIsRecordedAndEveryRecordedCommandIsInTheTable) {
  const Signatures table = table_signatures();
  const Signatures record = recorded_signatures();
  for (const auto& [name, args] : table) {
    // Stops here because at() on the next line would throw for a missing name.
    ASSERT_TRUE(record.contains(name)) << name << " is in the command table but not in page-protocol.json";
    EXPECT_EQ(args, record.at(name)) << "the arguments of " << name << " differ from page-protocol.json";
  }
  // The way back needs only the names, since the arguments of shared commands were compared above.
  // find_command is asked as well, so that the lookup by name is tested and not just the listing.
  for (const auto& [name, args] : record) {
    EXPECT_TRUE(table.contains(name)) << name << " is in page-protocol.json but not in the command table";
    EXPECT_NE(find_command(name), nullptr) << name;
  }
  // Repeated names fall together in the map, so a repeat in the table shows only as a smaller
  // count.
  EXPECT_EQ(table.size(), command_table().size()) << "a command name is repeated in the table";
}

// Collects what an event writer sends.
class Recorder final : public platform::EventSink {
 public:
  // Keeps copies, and only of the last event, so the test can look at them after the call has
  // returned.
  void emit(std::string_view event, const Json& payload) override {
    name = std::string(event);
    sent = payload;
  }
  std::string name;
  Json sent;
};

std::set<std::string> member_names(const Json& payload) {
  std::set<std::string> names;
  for (const auto& [key, value] : payload.items()) names.insert(key);
  return names;
}

TEST(PageProtocol, TheProgressEventSendsExactlyTheRecordedMembers) {
  std::set<std::string> required;
  std::set<std::string> all;
  for (const auto& member : page_protocol::kProgressMembers) {
    all.insert(std::string(member.name));
    if (!member.optional) required.insert(std::string(member.name));
  }
  // A plain report must send the required members and none of the optional ones.
  const Json report = ProgressReport{"copying", 3, 9}.to_json();
  EXPECT_EQ(member_names(report), required);

  // A silent engine's report with the page's job token carries every
  // recorded member.
  Recorder recorder;
  // Wraps the recorder and adds the job token on the way through, so the event has to be emitted
  // on the wrapper and read from the recorder.
  JobTaggedEvents tagged(recorder, "install-1");
  tagged.emit(page_protocol::kProgressEvent, silent_progress_json(ProgressReport{"copying", 3, 9}));
  EXPECT_EQ(recorder.name, "installer-progress");
  EXPECT_EQ(member_names(recorder.sent), all);
  for (const auto& member : page_protocol::kProgressMembers) {
    const Json& value = recorder.sent.at(std::string(member.name));
    // Any recorded type other than "string" and "number" is checked as a boolean, so a new kind of
    // type needs its own branch.
    const bool typed = member.type == "string"   ? value.is_string()
                       : member.type == "number" ? value.is_number()
                                                 : value.is_boolean();
    EXPECT_TRUE(typed) << member.name << " is not a " << member.type;
  }
}

}  // namespace
}  // namespace installer
