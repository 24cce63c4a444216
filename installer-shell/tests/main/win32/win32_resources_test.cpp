// The built Windows program's resources, read back as Windows reads them:
// the icon group, the version strings and the manifest.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// With no directory in it, the name is resolved by the search order of the loader and of the
// version functions, so the built program has to be where the test run finds it.
constexpr wchar_t kProgram[] = L"lumetra-installer.exe";

#pragma pack(push, 2)
// Packing to 2 keeps an entry at its stored 14 bytes (4 single bytes, 2 + 2, 4, 2). Default
// alignment would pad it to 16, and both the size check and every entry after the first would be
// off.
struct IconGroupEntry {
  BYTE width;
  BYTE height;
  BYTE colours;
  BYTE reserved;
  WORD planes;
  WORD bit_count;
  DWORD bytes;
  WORD id;
};
// A 6-byte header, then count entries in a row; entries[1] only marks where they begin.
struct IconGroup {
  WORD reserved;
  WORD type;
  WORD count;
  IconGroupEntry entries[1];
};
#pragma pack(pop)

class ProgramResources : public testing::Test {
 protected:
  void SetUp() override {
    // Mapped as data, the program's own code does not run, yet its resources can be found by type
    // and name.
    module_ = LoadLibraryExW(kProgram, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << GetLastError();
  }
  void TearDown() override {
    // TearDown runs even when the assertion in SetUp failed, hence the null check.
    if (module_ != nullptr) FreeLibrary(module_);
  }
  // Copies the bytes out, so the result does not depend on the module staying loaded. A resource
  // that is not there comes back as an empty string.
  std::string resource(LPCWSTR type, LPCWSTR name) {
    HRSRC found = FindResourceW(module_, name, type);
    if (found == nullptr) return {};
    HGLOBAL loaded = LoadResource(module_, found);
    const auto* bytes = static_cast<const char*>(LockResource(loaded));
    return std::string(bytes, SizeofResource(module_, found));
  }
  HMODULE module_ = nullptr;
};

TEST_F(ProgramResources, IconGroup32512HoldsEverySizeIn32BitColour) {
  const std::string bytes = resource(MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */, MAKEINTRESOURCEW(32512));
  ASSERT_GE(bytes.size(), 6u);
  const auto* group = reinterpret_cast<const IconGroup*>(bytes.data());
  // Seven pictures make 6 + 7 * 14 = 104 bytes; the exact match also bounds the loop below.
  ASSERT_EQ(bytes.size(), 6u + group->count * sizeof(IconGroupEntry));
  std::vector<int> sizes;
  for (int i = 0; i < group->count; ++i) {
    const IconGroupEntry& entry = group->entries[i];
    // A byte cannot hold 256, so the format stores that size as 0.
    sizes.push_back(entry.width == 0 ? 256 : entry.width);
    EXPECT_EQ(entry.width, entry.height);
    EXPECT_EQ(entry.bit_count, 32);
    EXPECT_FALSE(resource(MAKEINTRESOURCEW(3) /* RT_ICON */, MAKEINTRESOURCEW(entry.id)).empty())
        << "icon " << entry.id;
  }
  EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 128, 256}));
}

// Looks only in the 041904B0 block: a string stored under another language or code page counts as
// missing.
std::wstring version_string(const std::vector<char>& block, const std::wstring& name) {
  void* value = nullptr;
  UINT length = 0;
  const std::wstring path = L"\\StringFileInfo\\041904B0\\" + name;
  if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || length == 0) return L"(missing)";
  return std::wstring(static_cast<const wchar_t*>(value));
}

TEST_F(ProgramResources, VersionNamesTheProductItsVersionAndCompany) {
  const DWORD size = GetFileVersionInfoSizeW(kProgram, nullptr);
  ASSERT_GT(size, 0u);
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(kProgram, 0, size, block.data()));
  EXPECT_EQ(version_string(block, L"ProductName"), L"Русификатор от Tallowen");
  EXPECT_EQ(version_string(block, L"FileDescription"), L"Русификатор от Tallowen");
  EXPECT_EQ(version_string(block, L"CompanyName"), L"tallowen");
  EXPECT_EQ(version_string(block, L"FileVersion"), L"0.1.0");
  EXPECT_EQ(version_string(block, L"ProductVersion"), L"0.1.0");

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // The high word is the major number and the low word the minor, so MAKELONG(1, 0) is 0.1.
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(1, 0));
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
  EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(1, 0));
}

// Common controls 6 and the player's own rights: the program never asks
// for more at its start (it restarts itself elevated only on the player's word).
TEST_F(ProgramResources, ManifestAsksForCommonControls6AndTheCallersRightsOnly) {
  const std::string manifest = resource(MAKEINTRESOURCEW(24) /* RT_MANIFEST */, MAKEINTRESOURCEW(1));
  ASSERT_FALSE(manifest.empty());
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
  const std::size_t level = manifest.find("requestedExecutionLevel");
  ASSERT_NE(level, std::string::npos);
  // A second mention anywhere, even a closing tag, fails the test.
  EXPECT_EQ(manifest.find("requestedExecutionLevel", level + 1), std::string::npos);
  EXPECT_NE(manifest.find("level=\"asInvoker\"", level), std::string::npos);
}

}  // namespace
