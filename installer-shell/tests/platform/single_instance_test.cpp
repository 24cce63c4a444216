#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <set>

namespace installer::platform {
namespace {

TEST(InstanceName, StableHexOfTheKeyAndDistinctForOtherKeys) {
  // FNV-1a 64 of the empty text is its offset basis.
  EXPECT_EQ(instance_name(""), "lumetra-installer-cbf29ce484222325");
  EXPECT_EQ(instance_name("a"), "lumetra-installer-af63dc4c8601ec8c");
  const std::set<std::string> names{instance_name("/games/pack"), instance_name("/games/pack/"),
                                    instance_name("/games/Pack"), instance_name("/games/pack2")};
  EXPECT_EQ(names.size(), 4u);
}

}  // namespace
}  // namespace installer::platform
