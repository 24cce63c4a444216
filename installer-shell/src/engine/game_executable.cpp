/*
 * Checks that the program a package names is a file that really lies in the game folder, and
 * compares paths for that purpose. Paths are split into elements and compared one by one, so a
 * folder whose name merely begins like another is not mistaken for it. Resolving runs in a fixed
 * order: the package's text is checked, the folder's final path is found, the two are joined, and
 * the result is resolved again before it is judged. Nothing is remembered between calls, so an
 * answer holds only for the moment it was given.
 */
#include "engine/game_executable.h"

#include <algorithm>
#include <filesystem>

#include "platform/files.h"
#include "text/ascii.h"
#include "text/path_rules.h"

namespace installer {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_drive(std::string_view element) {
  return element.size() == 2 && is_ascii_letter(element[0]) && element[1] == ':';
}

bool same_element(const std::string& a, const std::string& b) {
  // Drive letters exist only where paths follow Windows rules; elsewhere
  // "C:" is an ordinary name and compares byte for byte.
  if (kWindowsPaths && is_drive(a) && is_drive(b)) return fold_ascii(a[0]) == fold_ascii(b[0]);
  return a == b;
}

// The elements of a path in the platform's own form. A trailing separator
// gives no element of its own. Final paths come plain or, past the length
// limit, with the \\?\ prefix: both forms give the same elements.
std::vector<std::string> path_elements(std::string_view text) {
  std::string plain(text);
  // A text that has no ordinary form is split as it was given.
  if (kWindowsPaths) plain = windows_ordinary_form(text).value_or(plain);
  std::vector<std::string> elements;
  for (const auto& element : platform::to_path(plain)) {
    std::string part = platform::path_text(element);
    if (!part.empty()) elements.push_back(std::move(part));
  }
  return elements;
}

std::vector<std::string_view> split_at_separators(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Runs one step past the end so that the last part is closed without a separator: "a//b" gives
  // "a", "" and "b", and an empty text gives one empty part.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || is_separator(text[i])) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

}  // namespace

bool has_exe_extension(std::string_view file_name) {
  // Five is one character and ".exe"; the test also keeps the subtraction below from wrapping on a
  // shorter name.
  if (file_name.size() < 5) return false;
  const std::string_view extension = file_name.substr(file_name.size() - 4);
  return extension[0] == '.' && fold_ascii(extension[1]) == 'e' && fold_ascii(extension[2]) == 'x' &&
         fold_ascii(extension[3]) == 'e';
}

std::optional<std::vector<std::string>> executable_elements(std::string_view executable) {
  // The package's texts follow Windows rules on every system.
  if (executable.empty() || !kWindowsPathRules.is_plain_relative(executable)) return std::nullopt;
  std::vector<std::string> elements;
  for (const std::string_view part : split_at_separators(executable)) {
    if (part.empty() || part == ".") continue;
    elements.emplace_back(part);
  }
  // The emptiness test must come first, because back() on an empty vector is undefined.
  if (elements.empty() || !has_exe_extension(elements.back())) return std::nullopt;
  return elements;
}

bool same_path(std::string_view a, std::string_view b) {
  const auto left = path_elements(a);
  const auto right = path_elements(b);
  // The sizes are compared first because std::equal is given no end for the right side and would
  // read past a shorter one.
  return left.size() == right.size() && std::equal(left.begin(), left.end(), right.begin(), same_element);
}

bool lies_inside(std::string_view folder, std::string_view path) {
  const auto outer = path_elements(folder);
  const auto inner = path_elements(path);
  // A strictly longer path rules out the folder itself and gives std::equal enough elements to
  // read.
  return inner.size() > outer.size() && std::equal(outer.begin(), outer.end(), inner.begin(), same_element);
}

bool lies_inside_folded(std::string_view folder, std::string_view path) {
  const auto outer = path_elements(folder);
  const auto inner = path_elements(path);
  return inner.size() > outer.size() &&
         std::equal(outer.begin(), outer.end(), inner.begin(),
                    [](const std::string& a, const std::string& b) { return equal_ascii_folded(a, b); });
}

std::string file_name_of(std::string_view path) { return platform::path_text(platform::to_path(path).filename()); }

std::optional<std::string> containing_folder(std::string_view path) {
  const std::filesystem::path native = platform::to_path(path);
  if (!native.has_filename() || !native.has_parent_path()) return std::nullopt;
  const std::filesystem::path parent = native.parent_path();
  if (parent == native) return std::nullopt;
  return platform::path_text(parent);
}

std::expected<std::string, std::string> resolve_game_executable(std::string_view game_folder,
                                                                std::string_view executable) {
  const auto elements = executable_elements(executable);
  if (!elements) return std::unexpected(std::string(kNoGameExecutable));
  // The folder is resolved too, so that both sides of the later comparison are final paths; a link
  // on the way to the folder would otherwise make its own files look foreign.
  const auto folder = platform::final_path(game_folder);
  if (!folder) return std::unexpected(std::string(kGameFolderUnavailable));
  std::filesystem::path joined = platform::to_path(*folder);
  // Adding element by element gives the platform's own separators: "bin\game.exe" becomes
  // bin/game.exe on Linux.
  for (const auto& element : *elements) joined /= platform::to_path(element);
  const auto resolved = platform::final_path(platform::path_text(joined));
  if (!resolved) return std::unexpected(std::string(kGameExecutableNotFound));
  // All three tests look at the resolved path, since a link inside the folder may lead out of it,
  // to a directory, or to a file without the extension.
  if (!lies_inside(*folder, *resolved) || platform::file_kind(*resolved) != platform::FileKind::regular_file ||
      !has_exe_extension(file_name_of(*resolved))) {
    return std::unexpected(std::string(kGameExecutableNotInFolder));
  }
  return *resolved;
}

}  // namespace installer
