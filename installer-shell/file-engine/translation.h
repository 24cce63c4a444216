// The three operations on a game folder. Everything the engine keeps about
// an installation lives in the folder's ".RUSIK": "journal.log" (what was
// added, replaced and created, appended before each change), "backup/"
// (the replaced originals) and "staging/" (files being written, under
// names of their own until they are renamed into place).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace file_engine {

// The translation package: its description and the translation files,
// "translation/common" for every variant plus "translation/<gender>".
struct Package {
  std::filesystem::path folder;
  std::string version;
  std::vector<std::string> genders;
  std::vector<std::string> validation_files;
};

// Looks for the package beside the program: the program's own folder, a
// "package" folder in it, or a "package" folder next to it.
std::optional<Package> find_package(const std::filesystem::path& program_folder);

using ProgressReporter = std::function<void(const std::string& phase, std::uint32_t completed, std::uint32_t total)>;

// The result.ini keys; "status" is "success" or "error".
using Outcome = std::map<std::string, std::string>;

struct Work {
  const Package& package;
  std::filesystem::path game;
  ProgressReporter report;
  // A pause after every file, for tests that watch the progress of a short
  // job; none in a player's run.
  std::chrono::milliseconds step_delay{0};
};

Outcome inspect(const Work& work);
Outcome install(const Work& work, const std::string& gender, bool backup);
Outcome uninstall(const Work& work);

}  // namespace file_engine
