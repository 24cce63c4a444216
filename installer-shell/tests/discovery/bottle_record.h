// bottle.yml as Bottles writes it: the bottle's settings, then the programs
// the player added under External_Programs, each keyed by its id.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace installer::testing {

struct BottleProgramEntry {
  std::string name;
  std::string path;  // the program's .exe, a Linux path
};

inline std::string bottle_yml(std::string_view name, const std::vector<BottleProgramEntry>& programs) {
  std::string yml = "Arch: win64\nCustom_Path: false\nDLL_Overrides: {}\nEnvironment: Gaming\n";
  yml += "Environment_Variables: {}\n";
  if (programs.empty()) {
    yml += "External_Programs: {}\n";
  } else {
    yml += "External_Programs:\n";
    int id = 0;
    for (const BottleProgramEntry& program : programs) {
      const auto slash = program.path.rfind('/');
      yml += "  0b1c2d3e-" + std::to_string(++id) + ":\n";
      yml += "    arguments: ''\n";
      yml += "    executable: " + program.path.substr(slash + 1) + "\n";
      yml += "    id: 0b1c2d3e-" + std::to_string(id) + "\n";
      yml += "    name: " + program.name + "\n";
      yml += "    path: " + program.path + "\n";
    }
  }
  yml += "Installed_Dependencies:\n- vcredist2019\nName: " + std::string(name) + "\nPath: " + std::string(name) +
         "\nRunner: soda-7.0-9\nVersioning: false\nWindows: win10\n";
  return yml;
}

}  // namespace installer::testing
