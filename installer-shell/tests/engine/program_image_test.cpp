/*
 * Checks how a program's bytes and name lead to the answer whether it asks for administrator
 * rights. Images built in memory go through read_program_image, the manifest it finds goes to
 * manifest_execution_level, and program_asks_for_administrator weighs the image together with the
 * file name. The damage tests start from a good image and change single fields or cut it short, so
 * their offsets depend on the fixture's layout. No test here reads a program from disk.
 */
#include "engine/program_image.h"

#include <gtest/gtest.h>

#include "program_image_fixture.h"

namespace installer {
namespace {

using testing::manifest_with_level;
using testing::program_image;

// The two kinds differ in where the data directories start, 96 or 112 bytes into the optional
// header, so a reader with one fixed offset would fail one of the passes.
TEST(ProgramImage, ReadsTheManifestOfBothImageKinds) {
  for (const bool is_32_bit : {true, false}) {
    const auto image = read_program_image(program_image(is_32_bit, manifest_with_level("requireAdministrator")));
    ASSERT_TRUE(image.has_value()) << is_32_bit;
    EXPECT_EQ(image->is_32_bit, is_32_bit);
    ASSERT_TRUE(image->manifest.has_value());
    EXPECT_EQ(manifest_execution_level(*image->manifest), "requireAdministrator");
  }
  // A missing manifest is no failure: the image still reads, and the name rule needs to tell this
  // case apart.
  const auto bare = read_program_image(program_image(true, std::nullopt));
  ASSERT_TRUE(bare.has_value());
  EXPECT_FALSE(bare->manifest.has_value());
}

TEST(ProgramImage, OtherFilesAreNoImage) {
  EXPECT_FALSE(read_program_image("").has_value());
  // The literal is split because E is a hex digit and would otherwise be taken into the escape
  // before it.
  EXPECT_FALSE(read_program_image("\x7f"
                                  "ELF\x02\x01\x01")
                   .has_value());
  EXPECT_FALSE(read_program_image("MZ").has_value());
  std::string wrong_signature = program_image(true, std::nullopt);
  // Offset 0x41 is the E of the PE signature at 0x40; the MZ mark stays intact, so the second
  // signature has to be checked too.
  wrong_signature[0x41] = 'X';
  EXPECT_FALSE(read_program_image(wrong_signature).has_value());
  std::string far_header = program_image(true, std::nullopt);
  // The header offset lies near the top of 32 bits: adding the 24 bytes of signature and file
  // header in 32-bit arithmetic would wrap to 8, which looks like a position inside the file.
  testing::put_u32(far_header, 0x3C, 0xFFFFFFF0U);
  EXPECT_FALSE(read_program_image(far_header).has_value());
}

// A file cut anywhere, or a resource pointing anywhere, reads without
// touching bytes beyond its end and never yields a manifest it lacks.
TEST(ProgramImage, CutAndDamagedImagesStayInsideTheirBytes) {
  const std::string whole = program_image(false, manifest_with_level("requireAdministrator"));
  // The manifest is the last thing in the image, so even the longest cut lacks its final byte.
  // Short cuts may give no image at all, which is accepted here.
  for (std::size_t size = 0; size < whole.size(); ++size) {
    const std::string cut = whole.substr(0, size);
    const auto image = read_program_image(cut);
    if (image && image->manifest) {
      EXPECT_LE(image->manifest->size(), size) << size;
    }
  }
  // In order: the offsets in the three directory entries, then the address and the size in the
  // data entry. The headers stay whole, so the file must still read as an image.
  for (const std::size_t field : {0x200 + 0x14, 0x200 + 0x2C, 0x200 + 0x44, 0x200 + 0x48, 0x200 + 0x4C}) {
    for (const std::uint32_t value : {0x0U, 0x7FFFFFFFU, 0xFFFFFFFFU, 0x80000000U}) {
      std::string damaged = whole;
      testing::put_u32(damaged, field, value);
      const auto image = read_program_image(damaged);
      ASSERT_TRUE(image.has_value());
      if (image->manifest) {
        EXPECT_NE(manifest_execution_level(*image->manifest), "requireAdministrator") << field << " " << value;
      }
    }
  }
  // A resource directory that points back at itself ends.
  std::string looping = whole;
  // The second directory's entry now names 0x18, its own position, instead of 0x30. Following
  // subdirectories until a data entry turns up would go round forever.
  testing::put_u32(looping, 0x200 + 0x2C, 0x80000000U | 0x18);
  const auto image = read_program_image(looping);
  ASSERT_TRUE(image.has_value());
  EXPECT_FALSE(image->manifest.has_value());
}

// The answer has three states: 32-bit, 64-bit, or nothing when the bytes do not tell. The optional
// header starts at 0x40 + 24 = 88, so 90 bytes hold its two-byte magic and 89 do not; 63 bytes cut
// the last byte of the header offset itself.
TEST(ProgramImage, TheHeadersAloneTellA32BitProgram) {
  const std::string image32 = program_image(true, std::nullopt);
  const std::string image64 = program_image(false, manifest_with_level("asInvoker"));
  struct Case {
    const char* name;
    std::string head;
    std::optional<bool> expected;
  };
  const Case cases[] = {
      {"PE32", image32, true},
      {"PE32+", image64, false},
      {"only the headers of a PE32", image32.substr(0, 0x40 + 24 + 2), true},
      {"cut inside the optional header's magic", image32.substr(0, 0x40 + 24 + 1), std::nullopt},
      {"bare MZ", "MZ", std::nullopt},
      {"header offset past the bytes", image32.substr(0, 0x3F), std::nullopt},
      {"not a program", "#!/bin/sh\n", std::nullopt},
      {"a ROM image's magic",
       [&] {
         // The two bytes give the magic 0x107, neither 0x10B nor 0x20B, so it must not be taken
         // for one of the two by elimination.
         std::string bytes = image32;
         bytes[0x40 + 24] = 0x07;
         bytes[0x40 + 25] = 0x01;
         return bytes;
       }(),
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_32_bit_image(c.head), c.expected);
  }
}

// Either quote, spaces around the equals sign and a namespace prefix are accepted. The element and
// attribute names must match whole, so requestedExecutionLevels and nolevel give nothing, as does
// a value without quotes or without its closing one.
TEST(ManifestExecutionLevel, ReadsTheLevelAttributeOnly) {
  struct Case {
    std::string_view manifest;
    std::optional<std::string> level;
  };
  const Case cases[] = {
      {R"(<requestedExecutionLevel level="requireAdministrator" uiAccess="false"/>)", "requireAdministrator"},
      {R"(<requestedExecutionLevel uiAccess='false' level='highestAvailable'/>)", "highestAvailable"},
      {"<requestedExecutionLevel\n  level = \"asInvoker\"\n/>", "asInvoker"},
      {R"(<ms_asmv3:requestedExecutionLevel level="requireAdministrator"></ms_asmv3:requestedExecutionLevel>)",
       "requireAdministrator"},
      {R"(<requestedExecutionLevel uiAccess="false"/>)", std::nullopt},
      {R"(<requestedExecutionLevels level="requireAdministrator"/>)", std::nullopt},
      {R"(<requestedExecutionLevel level=requireAdministrator/>)", std::nullopt},
      {R"(<requestedExecutionLevel level="requireAdministrator)", std::nullopt},
      {R"(<requestedExecutionLevel nolevel="requireAdministrator"/>)", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(manifest_execution_level(c.manifest), c.level) << c.manifest;
}

// The words match as parts of a name, so worker-uninstall.exe counts through the install in it,
// while set-up.exe and instal.exe contain no whole word.
TEST(InstallerName, AnyCaseAnywhereInTheName) {
  for (const std::string_view name :
       {"setup.exe", "GameSETUP.exe", "worker-uninstall.exe", "Update.exe", "patch1.exe", "INSTALL"}) {
    EXPECT_TRUE(has_installer_name(name)) << name;
  }
  for (const std::string_view name :
       {"engine.exe", "lumetra-sample-engine.exe", "lumetra-engine.exe", "set-up.exe", "instal.exe", ""}) {
    EXPECT_FALSE(has_installer_name(name)) << name;
  }
}

// A manifest settles the matter even when the name is setup.exe. The name decides just for a
// 32-bit image without one, so the same name on a bare 64-bit image does not ask.
TEST(ProgramAsksForAdministrator, ManifestFirstThenTheNameRuleForBare32BitPrograms) {
  struct Case {
    bool is_32_bit;
    std::optional<std::string> level;  // nothing: no manifest
    std::string_view name;
    bool asks;
  };
  const Case cases[] = {
      {false, "requireAdministrator", "engine.exe", true},
      {true, "requireAdministrator", "engine.exe", true},
      // Left to the start itself: it asks only on an administrator's account.
      {true, "highestAvailable", "setup.exe", false},
      {true, "asInvoker", "setup.exe", false},
      {true, std::nullopt, "setup.exe", true},
      {true, std::nullopt, "worker-uninstall.exe", true},
      {true, std::nullopt, "engine.exe", false},
      {false, std::nullopt, "setup.exe", false},
  };
  for (const Case& c : cases) {
    const auto image = read_program_image(
        program_image(c.is_32_bit, c.level ? std::optional(manifest_with_level(*c.level)) : std::nullopt));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(program_asks_for_administrator(*image, c.name), c.asks)
        << c.is_32_bit << " " << c.level.value_or("-") << " " << c.name;
  }
}

}  // namespace
}  // namespace installer
