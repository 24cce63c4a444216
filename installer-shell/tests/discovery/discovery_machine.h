// A throw-away machine for discovery tests and benchmarks: a temporary
// folder for store files and game folders, plus an in-memory registry.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "discovery/store_discovery.h"
#include "memory_registry.h"
#include "platform/files.h"
#include "support/test_folder.h"
#include "text/path_rules.h"
#include "text/unicode.h"

namespace installer {

inline void PrintTo(const GameCandidate& candidate, std::ostream* out) {
  *out << "(" << candidate.folder << ", " << candidate.store << ")";
}

}  // namespace installer

namespace installer::testing {

class DiscoveryMachine {
 public:
  explicit DiscoveryMachine(const std::string& name) : folder_("discovery-" + name) {}
  DiscoveryMachine(const DiscoveryMachine&) = delete;
  DiscoveryMachine& operator=(const DiscoveryMachine&) = delete;

  // The text of a path under the machine's root ("a/b" uses the system's separator).
  std::string path(std::string_view relative = "") const {
    return platform::path_text((root_ / platform::to_path(relative)).make_preferred());
  }

  void write(std::string_view relative, std::string_view bytes) const {
    const auto file = root_ / platform::to_path(relative);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }
  void make_folder(std::string_view relative) const {
    std::filesystem::create_directories(root_ / platform::to_path(relative));
  }

  // A folder holding the given validation files; returns its text.
  std::string make_game(std::string_view relative, const std::vector<std::string>& files) const {
    make_folder(relative);
    for (const std::string& file : files) write(std::string(relative) + "/" + file, "x");
    return path(relative);
  }

  // A Steam library: steamapps/appmanifest_<id>.acf naming `installdir`.
  void add_manifest(std::string_view library, std::string_view app_id, std::string_view install_dir) const {
    write(std::string(library) + "/steamapps/appmanifest_" + std::string(app_id) + ".acf",
          "\"AppState\"\n{\n\t\"appid\"\t\t\"" + std::string(app_id) + "\"\n\t\"installdir\"\t\t\"" +
              escape(install_dir) + "\"\n}\n");
  }

  MemoryRegistry::Node& registry_key(platform::RegistryRoot root, platform::RegistryView view,
                                     std::u16string_view path) {
    return registry.key(root, view, path);
  }
  void set_registry_text(platform::RegistryRoot root, platform::RegistryView view, std::u16string_view key,
                         const std::u16string& name, std::string_view value) {
    MemoryRegistry::set_text(registry.key(root, view, key), name, utf8_to_utf16(value));
  }

  // The machine's environment: ProgramData from `program_data`, any other
  // variable from `variables`.
  EnvironmentReader environment() const {
    return [program_data = program_data, variables = variables](std::string_view name) -> std::optional<std::string> {
      if (name == "ProgramData") return program_data;
      const auto found = variables.find(std::string(name));
      return found != variables.end() ? std::optional<std::string>(found->second) : std::nullopt;
    };
  }
  StoreSources sources() const { return {registry, environment()}; }

  // Backslashes doubled, quotes escaped, as Steam writes path texts.
  static std::string escape(std::string_view text) {
    std::string out;
    for (char c : text) {
      if (c == '\\' || c == '"') out += '\\';
      out += c;
    }
    return out;
  }

  MemoryRegistry registry;
  std::optional<std::string> program_data;
  std::map<std::string, std::string> variables;  // APPDATA, LOCALAPPDATA, ...

 private:
  test_support::TestFolder folder_;
  const std::filesystem::path& root_ = folder_.path();
};

}  // namespace installer::testing
