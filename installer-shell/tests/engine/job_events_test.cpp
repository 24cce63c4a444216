/*
 * Checks that JobTaggedEvents passes an emitted event on to the sink it wraps, with its job token
 * added as the last member of the payload. RecordingEvents keeps what arrives as name and payload
 * pairs, so the tests look at the far side of the wrapper.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/job_events.h"
#include "support/event_sinks.h"

namespace installer {
namespace {

using test_support::RecordingEvents;

struct TaggingCase {
  const char* name;
  std::optional<std::string> job;
  const char* payload;
  const char* expected;
};

TEST(JobTaggedEvents, AddTheTokenAfterTheEventsOwnMembers) {
  // An absent token leaves the payload alone, while an empty one still adds "job":"", so the two
  // must not be treated alike. An array has no members to add to and passes unchanged even with a
  // token.
  const TaggingCase cases[] = {
      {"token", "inspect-3", R"({"phase":"copy","completed":1,"total":3})",
       R"({"phase":"copy","completed":1,"total":3,"job":"inspect-3"})"},
      {"no token", std::nullopt, R"({"phase":"copy","completed":1,"total":3})",
       R"({"phase":"copy","completed":1,"total":3})"},
      {"empty token", "", R"({"phase":"checking","completed":0,"total":0})",
       R"({"phase":"checking","completed":0,"total":0,"job":""})"},
      {"not an object", "install-1", R"([1,2])", R"([1,2])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingEvents sink;
    JobTaggedEvents events(sink, c.job);
    events.emit("installer-progress", Json::parse(c.payload));
    ASSERT_EQ(sink.events().size(), 1u);
    EXPECT_EQ(sink.events()[0].first, "installer-progress");
    // Comparing the dumped text makes member order part of the check.
    EXPECT_EQ(sink.events()[0].second.dump(), c.expected);
  }
}

TEST(JobTaggedEvents, TwoJobsOnOneSinkStayApart) {
  RecordingEvents sink;
  JobTaggedEvents older(sink, std::string("inspect-1"));
  JobTaggedEvents newer(sink, std::string("install-2"));
  const Json progress = Json::parse(R"({"phase":"copy","completed":2,"total":4})");
  older.emit("installer-progress", progress);
  newer.emit("installer-progress", progress);
  // The older job emits again after the newer one: a token shared through the sink would turn up
  // here as install-2.
  older.emit("installer-progress", progress);
  ASSERT_EQ(sink.events().size(), 3u);
  EXPECT_EQ(sink.events()[0].second["job"], "inspect-1");
  EXPECT_EQ(sink.events()[1].second["job"], "install-2");
  EXPECT_EQ(sink.events()[2].second["job"], "inspect-1");
  // The payload the job emitted is not changed under its feet.
  EXPECT_FALSE(progress.contains("job"));
}

}  // namespace
}  // namespace installer
