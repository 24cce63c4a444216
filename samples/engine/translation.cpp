/*
 * Installs, inspects and removes a translation in a game folder, keeping its own record of what it
 * changed. find_package supplies the package; inspect, install and uninstall take it with the game
 * folder in a Work and answer with an Outcome of named strings. Their shared state is install.ini
 * in the recovery folder: install rewrites it before it touches each file, and restore walks it
 * backwards for uninstall and for a repeated install. Because the record comes first, a run that
 * stops halfway can still be undone. File system errors during install and uninstall become error
 * outcomes.
 */
#include "translation.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "job_folder.h"

namespace sample_engine {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRecoveryFolder = ".RUSIK";
// The "changes" value of a failure that came after files may have been touched; failures before
// that point report "none".
constexpr const char* kChanged = "partial";

// What install.ini records. Paths are relative to the game folder, with
// "/" separators.
struct Manifest {
  std::string version;
  std::string gender;
  // Stays false until the last file is in place, so an interrupted run is recognised by inspect.
  bool complete = false;
  std::vector<std::string> added;
  std::vector<std::string> replaced;               // original kept in backup/
  std::vector<std::string> replaced_without_copy;  // original lost
  // Holds just the folders that did not exist before, outer ones ahead of inner ones.
  std::vector<std::string> created_folders;
};

std::string generic_utf8(const fs::path& path) {
  // A u8string consists of char8_t and does not convert to std::string, so the bytes are copied
  // over unchanged.
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

// A file that cannot be opened reads as an empty string, not as an error; for package.json that
// means JSON that does not parse and a folder that is passed over.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Copies over an existing file. Removing the target first sidesteps the
// mingw libstdc++ copy_file, whose overwrite check takes two files on one
// drive for the same file (Windows reports no inode numbers) and refuses.
void replace_file(const fs::path& from, const fs::path& to) {
  // Removing a missing file is no error, so install can use this for new files too. The target's
  // folder must already exist.
  fs::remove(to);
  fs::copy_file(from, to);
}

fs::path manifest_path(const fs::path& game) { return game / kRecoveryFolder / "install.ini"; }

// Only plain relative paths inside the game folder are accepted back from
// the manifest, so a damaged or edited file cannot point outside it.
std::optional<fs::path> inside(const fs::path& game, const std::string& relative) {
  const fs::path path = utf8_path(relative);
  // The root checks matter on Windows, where neither "C:x" nor "/x" is absolute, yet joining
  // either to the game folder would lead out of it.
  if (relative.empty() || path.is_absolute() || path.has_root_name() || path.has_root_directory()) return std::nullopt;
  for (const auto& part : path) {
    // A parent step is refused wherever it stands, so even "a/../b", which would end up inside, is
    // turned down.
    if (part == "..") return std::nullopt;
  }
  return game / path;
}

std::optional<Manifest> read_manifest(const fs::path& game) {
  // No file means no installation; an empty or damaged one still gives a Manifest, with complete
  // left false.
  if (!fs::exists(manifest_path(game))) return std::nullopt;
  Manifest manifest;
  std::istringstream lines(read_text(manifest_path(game)));
  for (std::string line; std::getline(lines, line);) {
    // The first equals sign splits the line, so "added=a=b.txt" keeps "a=b.txt" as its value.
    // Lines without one and unknown keys are passed over.
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (key == "version") manifest.version = value;
    if (key == "gender") manifest.gender = value;
    if (key == "state") manifest.complete = value == "complete";
    if (key == "added") manifest.added.push_back(value);
    if (key == "replaced") manifest.replaced.push_back(value);
    if (key == "replaced_without_copy") manifest.replaced_without_copy.push_back(value);
    if (key == "created_folder") manifest.created_folders.push_back(value);
  }
  return manifest;
}

void write_manifest(const fs::path& game, const Manifest& manifest) {
  std::string text = "version=" + manifest.version + "\ngender=" + manifest.gender +
                     "\nstate=" + (manifest.complete ? "complete" : "installing") + "\n";
  for (const auto& p : manifest.created_folders) text += "created_folder=" + p + "\n";
  for (const auto& p : manifest.added) text += "added=" + p + "\n";
  for (const auto& p : manifest.replaced) text += "replaced=" + p + "\n";
  for (const auto& p : manifest.replaced_without_copy) text += "replaced_without_copy=" + p + "\n";
  fs::create_directories(game / kRecoveryFolder);
  // Appended to the path itself: a round trip through a narrow string would
  // pass Windows' code page and spoil a name outside it.
  fs::path temporary = manifest_path(game);
  temporary += ".new";
  // The stream is a temporary and closes at the end of this statement, before the rename, which
  // Windows would refuse for a file still open. Writing beside the manifest and then renaming
  // keeps the previous one whole if the write is interrupted.
  std::ofstream(temporary, std::ios::binary | std::ios::trunc) << text;
  fs::rename(temporary, manifest_path(game));
}

bool has_validation_files(const Package& package, const fs::path& game) {
  // all_of is true for an empty list, so without this check a package that names no validation
  // files would accept any folder as the game.
  if (package.validation_files.empty()) return false;
  return std::all_of(package.validation_files.begin(), package.validation_files.end(), [&](const std::string& file) {
    const auto path = inside(game, file);
    return path && fs::is_regular_file(*path);
  });
}

Outcome failure(const fs::path& game, std::string message, bool changed) {
  return {{"status", "error"},
          {"message", std::move(message)},
          {"changes", changed ? kChanged : "none"},
          {"game_root", path_utf8(game)}};
}

// relative path -> source file; the gender's files override common ones.
std::map<std::string, fs::path> translation_files(const Package& package, const std::string& gender) {
  std::map<std::string, fs::path> files;
  std::vector<fs::path> layers{package.folder / "translation" / "common"};
  // The gender's layer comes second because a later layer overwrites the map entry of an earlier
  // one. If both hold data/ui.txt, the key is the same and the gender's file remains.
  if (!gender.empty()) layers.push_back(package.folder / "translation" / utf8_path(gender));
  for (const fs::path& layer : layers) {
    if (!fs::is_directory(layer)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(layer)) {
      if (!entry.is_regular_file()) continue;
      files[generic_utf8(fs::relative(entry.path(), layer))] = entry.path();
    }
  }
  return files;
}

std::uint32_t count_missing(const fs::path& game, const Manifest& manifest) {
  std::uint32_t missing = 0;
  for (const auto* list : {&manifest.added, &manifest.replaced, &manifest.replaced_without_copy}) {
    for (const std::string& file : *list) {
      const auto path = inside(game, file);
      // A path that inside refuses counts as missing too.
      if (!path || !fs::exists(*path)) ++missing;
    }
  }
  return missing;
}

// Puts back what an installation changed and forgets it. Returns the number
// of replaced files that had no copy.
std::uint32_t restore(const Work& work, const Manifest& manifest) {
  const fs::path& game = work.game;
  const std::uint32_t total = static_cast<std::uint32_t>(manifest.added.size() + manifest.replaced.size() +
                                                         manifest.replaced_without_copy.size());
  std::uint32_t done = 0;
  for (const std::string& file : manifest.added) {
    work.report("restore", done++, total);
    // A file already gone is no error, which covers an entry recorded just before an interruption
    // and files deleted by an earlier, unfinished restore.
    if (const auto path = inside(game, file)) fs::remove(*path);
    std::this_thread::sleep_for(work.step_delay);
  }
  for (const std::string& file : manifest.replaced) {
    work.report("restore", done++, total);
    const auto path = inside(game, file);
    const auto copy = inside(game / kRecoveryFolder / "backup", file);
    // The backup is copied, not moved, so it survives for another attempt. Without a copy the file
    // in the game stays as it is.
    if (path && copy && fs::exists(*copy)) replace_file(*copy, *path);
    std::this_thread::sleep_for(work.step_delay);
  }
  // Replaced files without a copy keep the translated text: nothing to put back.
  const auto unrestorable = static_cast<std::uint32_t>(manifest.replaced_without_copy.size());
  done += unrestorable;
  // Folders the installation created, deepest first, if nothing else is in them.
  std::vector<std::string> folders = manifest.created_folders;
  // A folder's path is longer than its parent's, so sorting by length puts "data/text" before
  // "data". The order of unrelated folders does not matter.
  std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  for (const std::string& folder : folders) {
    const auto path = inside(game, folder);
    std::error_code ignored;
    // A folder that holds something else or cannot be removed stays, without failing the restore.
    if (path && fs::is_directory(*path) && fs::is_empty(*path, ignored)) fs::remove(*path, ignored);
  }
  fs::remove_all(game / kRecoveryFolder);
  work.report("restore", total, total);
  return unrestorable;
}

}  // namespace

std::optional<Package> find_package(const fs::path& program_folder) {
  // The first folder that has both package.json and translation, and whose JSON is an object,
  // wins.
  for (const fs::path& folder :
       {program_folder, program_folder / "package", program_folder.parent_path() / "package"}) {
    if (!fs::is_regular_file(folder / "package.json") || !fs::is_directory(folder / "translation")) continue;
    // The last argument turns exceptions off: broken JSON gives a discarded value, which is_object
    // below rejects, and the search moves on.
    const auto description = nlohmann::json::parse(read_text(folder / "package.json"), nullptr, false);
    if (!description.is_object()) continue;
    Package package{folder, description.value("version", ""), {}, {}};
    if (description.contains("genders") && description["genders"].is_array()) {
      for (const auto& gender : description["genders"]) {
        if (gender.is_string()) package.genders.push_back(gender.get<std::string>());
      }
    }
    // Without a "game" object the validation list stays empty. The package is still found, but
    // has_validation_files then refuses it for every folder.
    const auto game = description.value("game", nlohmann::json::object());
    if (game.contains("validationFiles") && game["validationFiles"].is_array()) {
      for (const auto& file : game["validationFiles"]) {
        if (file.is_string()) package.validation_files.push_back(file.get<std::string>());
      }
    }
    return package;
  }
  return std::nullopt;
}

Outcome inspect(const Work& work) {
  work.report("checking", 0, 1);
  if (!has_validation_files(work.package, work.game)) {
    return failure(work.game, "В этой папке нет файлов игры", false);
  }
  Outcome outcome{{"status", "success"}, {"changes", "none"}, {"game_root", path_utf8(work.game)}};
  // Without a manifest the outcome is still a success, and the absence of installed_version tells
  // the caller that nothing is installed.
  if (const auto manifest = read_manifest(work.game)) {
    outcome["installed_version"] = manifest->version;
    outcome["gender"] = manifest->gender;
    outcome["missing_files"] = std::to_string(count_missing(work.game, *manifest));
    if (!manifest->complete) outcome["warning"] = "Прошлая установка перевода не была завершена";
  }
  work.report("checking", 1, 1);
  return outcome;
}

Outcome install(const Work& work, const std::string& gender, bool backup) {
  const fs::path& game = work.game;
  work.report("checking", 0, 1);
  if (!has_validation_files(work.package, game)) return failure(game, "В этой папке нет файлов игры", false);
  const bool offered =
      std::find(work.package.genders.begin(), work.package.genders.end(), gender) != work.package.genders.end();
  // A package with variants needs one of its own: an empty or unlisted gender is refused. A
  // package without variants takes just the empty one. The check runs before translation_files
  // uses the gender as a folder name.
  if (gender.empty() ? !work.package.genders.empty() : !offered) {
    return failure(game, "Выберите вариант перевода для героя", false);
  }
  const auto files = translation_files(work.package, gender);
  if (files.empty()) return failure(game, "В пакете нет файлов перевода", false);

  bool changed = false;
  try {
    Manifest manifest{work.package.version, gender, false, {}, {}, {}, {}};
    // A new installation over an old one starts from the original files.
    // Files an earlier one replaced without a copy keep its text: they stay
    // on the list, and that text is never taken for an original to back up.
    if (const auto previous = read_manifest(game)) {
      // Set before restore, because restore may throw after it has already changed files.
      changed = true;
      restore(work, *previous);
      manifest.replaced_without_copy = previous->replaced_without_copy;
      // restore has just deleted the old manifest, so the carried-over list is written at once.
      // Otherwise a stop here would lose track of files whose originals are gone.
      write_manifest(game, manifest);
    }
    const std::set<std::string> already_translated(manifest.replaced_without_copy.begin(),
                                                   manifest.replaced_without_copy.end());
    const auto total = static_cast<std::uint32_t>(files.size());
    std::uint32_t done = 0;
    for (const auto& [relative, source] : files) {
      work.report("copy", done, total);
      const fs::path target = game / utf8_path(relative);
      // Record first, then change: an interrupted run still knows what it touched.
      if (already_translated.contains(relative)) {
        // Still listed as replaced without a copy; nothing original to keep.
      } else if (fs::exists(target)) {
        if (backup) {
          const fs::path copy = game / kRecoveryFolder / "backup" / utf8_path(relative);
          fs::create_directories(copy.parent_path());
          // The copy is made before the file is listed as replaced and before the target is
          // overwritten, so a recorded entry has its backup in place.
          replace_file(target, copy);
          manifest.replaced.push_back(relative);
        } else {
          manifest.replaced_without_copy.push_back(relative);
        }
      } else {
        fs::path folder;
        for (const auto& part : utf8_path(relative).parent_path()) {
          folder /= part;
          // For data/text/ui.txt with data present, just data/text is recorded. The next file in
          // that folder finds it already created, so it is not listed twice.
          if (!fs::exists(game / folder)) manifest.created_folders.push_back(generic_utf8(folder));
        }
        manifest.added.push_back(relative);
      }
      write_manifest(game, manifest);
      changed = true;
      fs::create_directories(target.parent_path());
      replace_file(source, target);
      std::this_thread::sleep_for(work.step_delay);
      ++done;
    }
    // Set after the loop, so the state on disk reads "installing" while any file is still to be
    // copied.
    manifest.complete = true;
    write_manifest(game, manifest);
    work.report("copy", total, total);
    return {{"status", "success"},
            {"changes", "installed"},
            {"game_root", path_utf8(game)},
            {"installed_version", manifest.version},
            {"gender", gender}};
  } catch (const fs::filesystem_error& error) {
    // The manifest written so far stays in place, so uninstall can take back the files already
    // copied.
    return failure(game, std::string("Не удалось скопировать файлы перевода: ") + error.what(), changed);
  }
}

Outcome uninstall(const Work& work) {
  const fs::path& game = work.game;
  work.report("checking", 0, 1);
  // The manifest alone decides here; the validation files are not looked at, so removal works even
  // if they are missing.
  const auto manifest = read_manifest(game);
  if (!manifest) return failure(game, "Перевод в этой папке не установлен", false);
  try {
    const std::uint32_t unrestorable = restore(work, *manifest);
    return {{"status", "success"},
            {"changes", "removed"},
            {"game_root", path_utf8(game)},
            {"unrestorable_count", std::to_string(unrestorable)}};
  } catch (const fs::filesystem_error& error) {
    // Reported as changed even if the very first step failed, since restore does not tell how far
    // it got.
    return failure(game, std::string("Не удалось восстановить файлы игры: ") + error.what(), true);
  }
}

}  // namespace sample_engine
