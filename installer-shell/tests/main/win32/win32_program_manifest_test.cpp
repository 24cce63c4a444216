// The built program's own manifest, read by the rule that judges engines:
// a real linker's image, not a hand-made one.
#include <gtest/gtest.h>

#include "engine/program_image.h"
#include "platform/files.h"

namespace installer {
namespace {

TEST(ProgramManifest, TheShellAsksForNoMoreThanThePlayersRights) {
  const auto bytes = platform::read_file(platform::to_path("lumetra-installer.exe"));
  ASSERT_TRUE(bytes.has_value()) << bytes.error();
  const auto image = read_program_image(*bytes);
  ASSERT_TRUE(image.has_value());
  EXPECT_FALSE(image->is_32_bit);
  ASSERT_TRUE(image->manifest.has_value());
  EXPECT_NE(image->manifest->find("Microsoft.Windows.Common-Controls"), std::string::npos);
  EXPECT_EQ(manifest_execution_level(*image->manifest), "asInvoker");
  // Sharp from the first dialog, and Windows 10's own behaviour.
  const std::string& manifest = *image->manifest;
  EXPECT_NE(manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos);
  EXPECT_NE(manifest.find(">true/pm</dpiAware>"), std::string::npos);
  EXPECT_NE(manifest.find("<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"), std::string::npos);
  // Its name holds "install", which only a 32-bit program's detection reads.
  EXPECT_FALSE(program_asks_for_administrator(*image, "lumetra-installer.exe"));
}

}  // namespace
}  // namespace installer
