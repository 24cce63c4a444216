// The Win32 registry backend against the real registry of the test's Wine
// prefix: keys are written under HKEY_CURRENT_USER\Software and removed again.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "discovery/store_discovery.h"
#include "discovery_machine.h"
#include "platform/registry.h"
#include "platform/win32/win32.handle.h"

namespace installer {
namespace {

// The whole tree under this key is deleted before and after each test, so nothing worth keeping
// may live there.
const std::u16string kTestKey = u"Software\\LumetraDiscoveryTest";

// Works because wchar_t is 16 bits wide on Windows, as char16_t is. The pointer borrows the
// string's buffer, so a temporary argument serves only until the end of the calling expression.
const wchar_t* wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

class Win32Registry : public ::testing::Test {
 protected:
  // Clears what an aborted earlier run may have left. The result is ignored, since the key is
  // normally absent and the call then fails.
  void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, wide(kTestKey)); }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, wide(kTestKey)); }

  // RegCreateKeyExW also creates missing parent keys and opens a key that already exists, so a
  // path may be created twice, as the subkey test does with 42.
  platform::RegistryKeyHandle create(const std::u16string& path) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, wide(path), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    return platform::RegistryKeyHandle(key);
  }
  // Stores the bytes exactly as given and adds no terminator, so a test can write data of odd
  // length. The ASSERT leaves only this function; the calling test runs on.
  static void set(const platform::RegistryKeyHandle& key, const std::u16string& name, DWORD type,
                  const std::string& bytes) {
    ASSERT_EQ(RegSetValueExW(key.get(), wide(name), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                             static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
  }
  // Gives two bytes per UTF-16 unit in memory order. No terminator is added, which is why callers
  // append u'\0' themselves.
  static std::string units(std::u16string_view text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  }
};

TEST_F(Win32Registry, ReadsStringValuesWithinTheirLimits) {
  const auto key = create(kTestKey);
  struct ValueCase {
    const char16_t* name;
    DWORD type;
    std::string bytes;
    std::optional<std::string> text;
  };
  // A nullopt text means the read must yield nothing. The limit counts the terminator: 32767 units
  // plus one make 65536 bytes and are read, while 32768 plus one make 65538 and are refused. A
  // value holding only a terminator also counts as no text, not as an empty string.
  const std::vector<ValueCase> cases = {
      {u"one byte", REG_SZ, "a", std::nullopt},
      {u"plain", REG_SZ, units(std::u16string(u"C:\\Games\\X") + u'\0'), "C:\\Games\\X"},
      {u"cyrillic", REG_SZ, units(std::u16string(u"C:\\Игры") + u'\0'), "C:\\\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B"},
      {u"65536 bytes", REG_SZ, units(std::u16string(32767, u'x') + u'\0'), std::string(32767, 'x')},
      {u"65538 bytes", REG_SZ, units(std::u16string(32768, u'x') + u'\0'), std::nullopt},
      {u"unpaired surrogate", REG_SZ, units(std::u16string(u"a\xDC00") + u'\0'), std::nullopt},
      {u"empty", REG_SZ, units(std::u16string(1, u'\0')), std::nullopt},
      {u"dword", REG_DWORD, std::string("\x01\x00\x00\x00", 4), std::nullopt},
  };
  for (const auto& c : cases) set(key, c.name, c.type, c.bytes);

  const auto opened = platform::system_registry().open_key(platform::RegistryRoot::current_user, kTestKey,
                                                           platform::RegistryView::default_view);
  ASSERT_TRUE(opened);
  for (const auto& c : cases) {
    SCOPED_TRACE(utf16_to_utf8_lossy(c.name));
    EXPECT_EQ(read_registry_text(*opened, c.name), c.text);
  }
  EXPECT_EQ(read_registry_text(*opened, u"missing"), std::nullopt);
  EXPECT_FALSE(platform::system_registry().open_key(platform::RegistryRoot::current_user, kTestKey + u"\\none",
                                                    platform::RegistryView::default_view));
}

TEST_F(Win32Registry, EnumeratesAndOpensSubkeys) {
  create(kTestKey + u"\\Games\\1207658924");
  create(kTestKey + u"\\Games\\42");
  set(create(kTestKey + u"\\Games\\42"), u"path", REG_SZ, units(std::u16string(u"C:\\GOG\\X") + u'\0'));
  const auto games = platform::system_registry().open_key(platform::RegistryRoot::current_user, kTestKey + u"\\Games",
                                                          platform::RegistryView::default_view);
  ASSERT_TRUE(games);
  std::vector<std::u16string> names;
  // Indexes run from 0, and the first one without a name ends the loop.
  for (std::uint32_t index = 0; auto name = games->subkey_name(index); ++index) names.push_back(*name);
  // The registry promises no order of subkeys. Sorting compares text, not numbers, so 1207658924
  // comes before 42.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"1207658924", u"42"}));
  const auto game = games->open_subkey(u"42");
  ASSERT_TRUE(game);
  EXPECT_EQ(read_registry_text(*game, u"path"), "C:\\GOG\\X");
  EXPECT_FALSE(games->open_subkey(u"7"));
}

TEST_F(Win32Registry, DiscoveryFindsAGogRecordOfTheCurrentUser) {
  testing::DiscoveryMachine machine("win32-registry");
  const std::string folder = machine.make_game("gog", {"Game.exe"});
  // The GOG key proper is used so that discover_game's own roots find it.
  const std::u16string gog = u"Software\\GOG.com\\Games\\LumetraDiscoveryTest";
  set(create(gog), u"path", REG_SZ, units(utf8_to_utf16(folder) + u'\0'));
  const StoreSources sources{platform::system_registry(), nullptr};
  const auto found = discover_game(GameRecord{{"Game.exe"}, "", ""}, std::nullopt, sources);
  // TearDown deletes only kTestKey, so this record has to go here. The path names the test's own
  // subkey, which leaves other entries under Games alone.
  RegDeleteTreeW(HKEY_CURRENT_USER, wide(gog));
  EXPECT_EQ(found, (GameCandidate{folder, "GOG"}));
}

}  // namespace
}  // namespace installer
