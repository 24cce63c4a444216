// Proton as Steam lays it out: every library's Protons and the custom
// builds of compatibilitytools.d, the runtime each one's tool manifest asks
// for, the order they are tried in, and the command that runs a program
// through the best one.
#include "kernel/proton.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "kernel/wine.h"
#include "platform/files.h"
#include "support/test_folder.h"

namespace installer {

inline void PrintTo(const ProtonTool& tool, std::ostream* out) {
  *out << "(" << tool.script << ", " << tool.steam << ", " << tool.runtime_entry.value_or("no runtime") << ")";
}

namespace {

namespace fs = std::filesystem;

std::string test_name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

struct SteamHome {
  std::string path(std::string_view relative) const { return platform::path_text(folder.path() / relative); }
  std::string write(std::string_view relative, std::string_view text) const {
    const fs::path file = folder.path() / relative;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
    return platform::path_text(file);
  }
  // A Proton folder: its script and, when given, the runtime its manifest asks for.
  std::string proton(std::string_view folder_path, std::optional<std::string_view> runtime_app_id) const {
    if (runtime_app_id) {
      write(std::string(folder_path) + "/toolmanifest.vdf",
            "\"manifest\"\n{\n  \"version\" \"2\"\n  \"commandline\" \"/proton %verb%\"\n  \"require_tool_appid\" \"" +
                std::string(*runtime_app_id) + "\"\n  \"use_sessions\" \"1\"\n}\n");
    }
    return write(std::string(folder_path) + "/proton", "#!/usr/bin/env python3\n");
  }
  // The Steam Linux Runtime installed as a tool in a library.
  std::string runtime(std::string_view library, std::string_view app_id, std::string_view install_dir) const {
    write(std::string(library) + "/steamapps/appmanifest_" + std::string(app_id) + ".acf",
          "\"AppState\"\n{\n\t\"appid\"\t\t\"" + std::string(app_id) + "\"\n\t\"installdir\"\t\t\"" +
              std::string(install_dir) + "\"\n}\n");
    return write(std::string(library) + "/steamapps/common/" + std::string(install_dir) + "/_v2-entry-point",
                 "#!/bin/sh\n");
  }
  LinuxHome linux_home() const { return {path("home"), std::nullopt, std::nullopt}; }

  test_support::TestFolder folder{"proton-" + test_name()};
};

TEST(Proton, EveryLibraryAndCompatibilityToolIsFoundAndTheBestComesFirst) {
  const SteamHome h;
  const std::string steam = h.path("home/.local/share/Steam");
  const std::string card = h.path("card");  // a Steam Deck's card: the second library
  h.write("home/.local/share/Steam/steamapps/libraryfolders.vdf",
          "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + steam +
              "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + card + "\"\n\t}\n}\n");
  const std::string sniper = h.runtime("card", "1628350", "SteamLinuxRuntime_sniper");
  const std::string proton9 = h.proton("card/steamapps/common/Proton 9.0", "1628350");
  const std::string proton8 = h.proton("home/.local/share/Steam/steamapps/common/Proton 8.0", "1628350");
  const std::string experimental =
      h.proton("home/.local/share/Steam/steamapps/common/Proton - Experimental", "1628350");
  const std::string beta = h.proton("card/steamapps/common/Proton 10.0 (Beta)", "1628350");
  // Asks for a runtime (soldier) that is not installed: left out.
  h.proton("home/.local/share/Steam/steamapps/common/Proton 7.0", "1391110");
  // An old Proton, before manifests: no runtime.
  const std::string old = h.proton("home/.local/share/Steam/steamapps/common/Proton 5.0", std::nullopt);
  // A custom build, named as its makers name it.
  const std::string custom = h.proton("home/.local/share/Steam/compatibilitytools.d/GE-Proton9-20", std::nullopt);
  // Not Protons: a folder without the script, a tool not named Proton.
  h.write("home/.local/share/Steam/steamapps/common/Proton 11.0/files/bin/wine", "");
  h.proton("home/.local/share/Steam/steamapps/common/SomeGame 12.0", std::nullopt);
  // A malformed manifest: left out.
  h.write("card/steamapps/common/Proton 12.0/toolmanifest.vdf", "\"manifest\" { broken");
  h.write("card/steamapps/common/Proton 12.0/proton", "");
  // The Flatpak's Steam and its own custom build.
  const std::string flatpak = h.path("home/.var/app/com.valvesoftware.Steam/data/Steam");
  const std::string flatpak_custom =
      h.proton("home/.var/app/com.valvesoftware.Steam/data/Steam/compatibilitytools.d/Proton-Custom 8.1", std::nullopt);

  EXPECT_EQ(find_protons(h.linux_home(), SystemToolFolders{{}, {}}),
            (std::vector<ProtonTool>{
                {proton9, "Proton 9.0", steam, sniper},
                {custom, "GE-Proton9-20", steam, std::nullopt},
                {flatpak_custom, "Proton-Custom 8.1", flatpak, std::nullopt},
                {proton8, "Proton 8.0", steam, sniper},
                {old, "Proton 5.0", steam, std::nullopt},
                {beta, "Proton 10.0 (Beta)", steam, sniper},
                {experimental, "Proton - Experimental", steam, sniper},
            }));
  EXPECT_EQ(find_protons(LinuxHome{}), std::vector<ProtonTool>{});
}

// Tools outside the home: the system's compatibilitytools.d (a distribution's
// proton-ge package) and the Flatpak Steam's extensions, of the system's
// Flatpak installation and the user's own.
TEST(Proton, TheSystemsToolsAndTheFlatpakSteamsExtensionsAreFound) {
  const SteamHome h;
  const std::string steam = h.path("home/.local/share/Steam");
  h.write("home/.local/share/Steam/steamapps/libraryfolders.vdf", "\"libraryfolders\"\n{\n}\n");
  const std::string flatpak_steam = h.path("home/.var/app/com.valvesoftware.Steam/.local/share/Steam");
  h.write("home/.var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/libraryfolders.vdf",
          "\"libraryfolders\"\n{\n}\n");
  const std::string system = h.proton("usr/share/steam/compatibilitytools.d/proton-ge-custom", std::nullopt);
  const std::string extension =
      h.proton("var/lib/flatpak/runtime/com.valvesoftware.Steam.CompatibilityTool.Proton-GE/x86_64/stable/active/files",
               std::nullopt);
  const std::string users = h.proton(
      "home/.local/share/flatpak/runtime/com.valvesoftware.Steam.CompatibilityTool.Proton/x86_64/beta/active/files",
      std::nullopt);
  // Not tools: another extension, a branch without the script.
  h.proton("var/lib/flatpak/runtime/com.valvesoftware.Steam.Utility.gamescope/x86_64/stable/active/files",
           std::nullopt);
  h.write("var/lib/flatpak/runtime/com.valvesoftware.Steam.CompatibilityTool.Boxtron/x86_64/stable/active/files/run",
          "");
  const SystemToolFolders folders{{h.path("usr/share/steam/compatibilitytools.d")}, {h.path("var/lib/flatpak")}};
  // None of these names a version: they go by name.
  EXPECT_EQ(find_protons(h.linux_home(), folders), (std::vector<ProtonTool>{
                                                       {users, "Proton", flatpak_steam, std::nullopt},
                                                       {extension, "Proton-GE", flatpak_steam, std::nullopt},
                                                       {system, "proton-ge-custom", steam, std::nullopt},
                                                   }));
  // Without any Steam they go with none, and are not taken.
  EXPECT_EQ(find_protons(LinuxHome{h.path("nobody"), std::nullopt, std::nullopt}, folders), std::vector<ProtonTool>{});
}

TEST(Proton, StableReleasesAreToldByTheirNames) {
  for (const std::string_view name : {"Proton 9.0", "Proton 8.0-5", "GE-Proton9-20", "Proton-Custom 8.1"})
    EXPECT_TRUE(is_stable_proton(name)) << name;
  for (const std::string_view name :
       {"Proton 10.0 (Beta)", "Proton - Experimental", "Proton Hotfix", "Proton Next", "Proton 9.0-rc1"})
    EXPECT_FALSE(is_stable_proton(name)) << name;
}

TEST(Proton, WithoutWineTheBestProtonRunsProgramsTheWaySteamDoes) {
  const SteamHome h;
  const std::string steam = h.path("home/.local/share/Steam");
  const std::string sniper = h.runtime("home/.local/share/Steam", "1628350", "SteamLinuxRuntime_sniper");
  const std::string proton = h.proton("home/.local/share/Steam/steamapps/common/Proton 9.0", "1628350");
  h.write("bin/empty", "");

  const auto setup = find_wine_setup(h.path("bin"), h.linux_home());
  ASSERT_TRUE(setup) << setup.error();
  const std::string compat = h.path("home/.local/share/lumetra-installer/proton");
  EXPECT_EQ(setup->wine, proton);
  EXPECT_EQ(setup->prefix, compat + "/pfx");
  ASSERT_TRUE(setup->proton);
  const platform::ProgramArgument arguments[] = {{"/S"}};
  const WineCommand command = wine_command(*setup, "/e/engine.exe", arguments);
  std::vector<std::string> texts;
  for (const auto& argument : command.arguments) texts.push_back(argument.text);
  EXPECT_EQ(command.program, "/usr/bin/env");
  // The runtime's container is told of Proton and of itself, innermost first.
  const std::string tools = "STEAM_COMPAT_TOOL_PATHS=" + h.path("home/.local/share/Steam/steamapps/common/Proton 9.0") +
                            ":" + h.path("home/.local/share/Steam/steamapps/common/SteamLinuxRuntime_sniper");
  EXPECT_EQ(texts,
            (std::vector<std::string>{
                "WINEDEBUG=-all", "STEAM_COMPAT_DATA_PATH=" + compat, "STEAM_COMPAT_CLIENT_INSTALL_PATH=" + steam,
                tools, "WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d", sniper, "--verb=waitforexitandrun",
                "--", proton, "waitforexitandrun", "/e/engine.exe", "/S"}));
  // And of the game's folder, outside the folders it shares by itself; a
  // game's program gives its own folder.
  h.write("mnt/games/Ashen/bin/Game.exe", "MZ");
  for (const auto& [game, folder] : {std::pair{h.path("mnt/games/Ashen"), h.path("mnt/games/Ashen")},
                                     {h.path("mnt/games/Ashen/bin/Game.exe"), h.path("mnt/games/Ashen/bin")}}) {
    SCOPED_TRACE(game);
    const WineCommand in_game = wine_command(with_game_prefix(*setup, game).value(), "/e/engine.exe", {});
    std::vector<std::string> set;
    for (const auto& argument : in_game.arguments) set.push_back(argument.text);
    EXPECT_NE(std::ranges::find(set, "STEAM_COMPAT_INSTALL_PATH=" + folder), set.end());
    EXPECT_EQ(std::ranges::count_if(set, [](const std::string& text) { return text.starts_with("WINEPREFIX="); }), 0);
  }

  // Neither Wine nor Proton: the text says what to install, Steam Deck included.
  const auto none = find_wine_setup(h.path("bin"), LinuxHome{h.path("nobody"), std::nullopt, std::nullopt});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), kWineMissing);
  for (const std::string_view named : {"apt install wine", "dnf install wine", "pacman -S wine", "Steam Deck"})
    EXPECT_NE(none.error().find(named), std::string::npos) << named;
}

}  // namespace
}  // namespace installer
