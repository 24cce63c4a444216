// A full store search on a large machine.
#include <benchmark/benchmark.h>

#include "discovery/store_discovery.h"
#include "discovery_machine.h"

namespace installer {
namespace {

// 6 Steam folders with 20 libraries each, 2,000 manifests of other apps,
// 300 Epic manifests, 300 GOG records; only the last GOG record holds the game.
class LargeMachine {
 public:
  LargeMachine() : machine_("bench-large-machine") {
    using platform::RegistryRoot;
    using platform::RegistryView;
    // Entry s registers the folder "steam<s>", so the number of entries here sets the number of
    // Steam folders.
    const std::vector<std::tuple<RegistryRoot, RegistryView, std::u16string>> steam_values = {
        {RegistryRoot::current_user, RegistryView::default_view, u"SteamPath"},
        {RegistryRoot::current_user, RegistryView::default_view, u"InstallPath"},
        {RegistryRoot::local_machine, RegistryView::wow64_32, u"SteamPath"},
        {RegistryRoot::local_machine, RegistryView::wow64_32, u"InstallPath"},
        {RegistryRoot::local_machine, RegistryView::wow64_64, u"SteamPath"},
        {RegistryRoot::local_machine, RegistryView::wow64_64, u"InstallPath"},
    };
    // Counts across all six folders, giving the other apps the distinct ids 100000 to 101999, none
    // of them the game's 3141590.
    int manifests = 0;
    for (std::size_t s = 0; s < steam_values.size(); ++s) {
      const std::string steam = "steam" + std::to_string(s);
      std::string list = "\"libraryfolders\"\n{\n";
      for (int l = 0; l < 20; ++l) {
        const std::string library = steam + "-lib" + std::to_string(l);
        // The apps table names only app 10, so no list mentions the game, even where its manifest
        // exists.
        list += "\t\"" + std::to_string(l) + "\"\n\t{\n\t\t\"path\"\t\t\"" +
                testing::DiscoveryMachine::escape(machine_.path(library)) + "\"\n\t\t\"apps\" { \"10\" \"1\" }\n\t}\n";
        // 17 manifests for each of 120 libraries would make 2,040, so the cap cuts in at the end:
        // library 17 of steam5 gets the last 11, and its libraries 18 and 19 get none. The game's
        // manifest goes to libraries 0, 5, 10 and 15 of each folder, 24 in all.
        for (int k = 0; k < 17 && manifests < 2000; ++k, ++manifests) {
          machine_.add_manifest(library, std::to_string(100000 + manifests), "Other" + std::to_string(manifests));
        }
        // The game's own manifest in every library, pointing at a folder without its files.
        if (l % 5 == 0) machine_.add_manifest(library, "3141590", "Game");
      }
      list += "}\n";
      machine_.write(steam + "/steamapps/libraryfolders.vdf", list);
      const auto& [root, view, name] = steam_values[s];
      machine_.set_registry_text(root, view, u"Software\\Valve\\Steam", name, machine_.path(steam));
    }
    // These folders hold only x.exe, so neither of the files the record asks for is in them.
    for (int e = 0; e < 300; ++e) {
      machine_.write("programdata/Epic/EpicGamesLauncher/Data/Manifests/" + std::to_string(e) + ".item",
                     R"({"FormatVersion": 0, "bIsIncompleteInstall": false, "DisplayName": "Game )" +
                         std::to_string(e) + R"(", "InstallLocation": ")" +
                         testing::DiscoveryMachine::escape(machine_.make_game("epic/" + std::to_string(e), {"x.exe"})) +
                         "\"}");
    }
    // Keys run from 1000 to 1299. Only 1299 gets a folder made with both of the record's files;
    // the others just name a path.
    for (int g = 0; g < 300; ++g) {
      const std::string folder = g == 299 ? machine_.make_game("gog/game", {"bin/Game.exe", "data/core.pak"})
                                          : machine_.path("gog/" + std::to_string(g));
      machine_.set_registry_text(RegistryRoot::local_machine, RegistryView::wow64_32,
                                 u"Software\\GOG.com\\Games\\" + utf8_to_utf16(std::to_string(1000 + g)), u"path",
                                 folder);
    }
    machine_.program_data = machine_.path("programdata");
    game_ = machine_.path("gog/game");
  }
  StoreSources sources() const { return machine_.sources(); }
  const std::string& game() const { return game_; }

 private:
  testing::DiscoveryMachine machine_;
  std::string game_;
};

// The machine is static because the library may call this function several times while it settles
// the iteration count; the files are written once, outside the timed loop.
void BM_SearchLargeMachine(benchmark::State& state) {
  static const LargeMachine machine;
  const GameRecord record{{"bin/Game.exe", "data/core.pak"}, "3141590", ""};
  for (auto _ : state) {
    // The call to sources() is inside the loop, so its cost is part of the measured time.
    const auto found = discover_game(record, std::nullopt, machine.sources());
    // Comparing the folder, not just testing for a result, makes the run fail if an earlier decoy
    // is accepted.
    if (!found || found->folder != machine.game()) state.SkipWithError("the game was not found last");
    benchmark::DoNotOptimize(found);
  }
  // Collected again after the loop, so counting the candidates adds nothing to the timing.
  state.counters["candidates"] = static_cast<double>(collect_store_candidates(record, machine.sources()).size());
}
BENCHMARK(BM_SearchLargeMachine)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace installer

BENCHMARK_MAIN();
