// Every reader of JSON from outside (the package's game record, store
// manifests, the page's messages) refuses a document nested too deeply
// before any value tree is copied or written out.
#include <gtest/gtest.h>

#include <string>

#include "discovery/store_discovery.h"
#include "kernel/package.h"
#include "platform/page/page_bridge.h"
#include "text/json.h"

namespace installer {
namespace {

std::string nested_arrays(std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); }

TEST(JsonReaders, RefuseDeepDocuments) {
  const std::string deep = "{\"game\": " + nested_arrays(100000) + "}";
  const auto record = parse_game_record(deep);
  ASSERT_FALSE(record);
  EXPECT_EQ(record.error(), "nesting deeper than 128 levels at line 1 column 137");
  EXPECT_FALSE(parse_store_json(deep));
  const auto message =
      platform::parse_bridge_message(R"({"kind":"invoke","id":1,"command":"package_info","args":)" + deep + "}");
  ASSERT_TRUE(std::holds_alternative<platform::BadMessage>(message));
  EXPECT_TRUE(std::get<platform::BadMessage>(message).reason.starts_with("nesting deeper than 128 levels"));
}

}  // namespace
}  // namespace installer
