// bottle.yml through the YAML library. Only its scalars are taken, and any
// fault the library reports (bad syntax, nesting too deep, a node of the
// wrong kind) makes the record unread.
#include <yaml-cpp/yaml.h>

#include "discovery/bottles_store.h"
#include "text/path_rules.h"

namespace installer {
namespace {

// The node must be a map, since the library throws on a key lookup in a plain scalar; both callers
// check that first. A missing key, a null, a list, a map, empty text and text with a NUL all give
// nullopt.
std::optional<std::string> scalar(const YAML::Node& map, const char* key) {
  const YAML::Node value = map[key];
  if (!value.IsDefined() || !value.IsScalar()) return std::nullopt;
  const std::string& text = value.Scalar();
  if (text.empty() || text.find('\0') != std::string::npos) return std::nullopt;
  return text;
}

// A Windows path with a drive: "C:\\..." (either slash).
bool is_windows_path(std::string_view path) {
  return path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
         path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

bool is_folder_text(std::string_view path) { return native_path_rules().is_absolute(path) || is_windows_path(path); }

// The folder of a program's path, in the path's own form.
std::optional<std::string> folder_of(const std::string& path) {
  // The native rules go first, so a backslash inside a Linux file name is not taken for a
  // separator.
  if (native_path_rules().is_absolute(path)) return native_path_rules().parent(path);
  const auto slash = path.find_last_of("\\/");
  if (slash == std::string::npos || slash < 2) return std::nullopt;
  // "C:\Games\Ashen.exe" has its last slash at 8 and gives "C:\Games". "C:\Ashen.exe" has it at 2
  // and keeps three characters, because "C:" alone would fail is_folder_text.
  return path.substr(0, slash == 2 ? 3 : slash);
}

std::optional<BottleProgram> program_of(const YAML::Node& entry) {
  if (!entry.IsMap()) return std::nullopt;
  auto name = scalar(entry, "name");
  if (!name) return std::nullopt;
  auto folder = scalar(entry, "folder");
  // A relative `folder` counts as none at all, and the entry still gets its chance through `path`.
  if (!folder || !is_folder_text(*folder)) {
    const auto path = scalar(entry, "path");
    if (!path || !is_folder_text(*path)) return std::nullopt;
    folder = folder_of(*path);
  }
  if (!folder || !is_folder_text(*folder)) return std::nullopt;
  return BottleProgram{std::move(*name), std::move(*folder), scalar(entry, "executable").value_or("")};
}

std::optional<std::string> absolute_member(std::string_view bytes, const char* key) {
  try {
    const YAML::Node document = YAML::Load(std::string(bytes));
    if (!document.IsMap()) return std::nullopt;
    auto path = scalar(document, key);
    if (!path || !native_path_rules().is_absolute(*path)) return std::nullopt;
    return path;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<BottleRecord> parse_bottle_record(std::string_view bytes) {
  // The try spans the whole reading: a fault thrown by the library inside one entry loses the
  // record, while an entry that program_of refuses is only skipped.
  try {
    const YAML::Node document = YAML::Load(std::string(bytes));
    if (!document.IsMap()) return std::nullopt;
    BottleRecord record;
    record.name = scalar(document, "Name").value_or("");
    record.runner = scalar(document, "Runner").value_or("");
    record.arch = scalar(document, "Arch").value_or("");
    const YAML::Node programs = document["External_Programs"];
    // IsDefined has to come before IsMap, which throws on the node of a missing key; without it a
    // bottle with no External_Programs would lose its whole record.
    if (programs.IsDefined() && programs.IsMap()) {
      for (const auto& entry : programs) {
        if (auto program = program_of(entry.second)) record.programs.push_back(std::move(*program));
      }
    }
    return record;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> parse_bottles_data_path(std::string_view bytes) {
  return absolute_member(bytes, "custom_bottles_path");
}

std::optional<std::string> parse_bottle_placeholder(std::string_view bytes) { return absolute_member(bytes, "Path"); }

}  // namespace installer
