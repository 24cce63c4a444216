// bottle.yml through the YAML library. Only its scalars are taken, and any
// fault the library reports (bad syntax, nesting too deep, a node of the
// wrong kind) makes the record unread.
#include <yaml-cpp/yaml.h>

#include "discovery/bottles_store.h"
#include "text/path_rules.h"

namespace installer {
namespace {

std::optional<std::string> scalar(const YAML::Node& map, const char* key) {
  const YAML::Node value = map[key];
  if (!value.IsDefined() || !value.IsScalar()) return std::nullopt;
  const std::string& text = value.Scalar();
  if (text.empty() || text.find('\0') != std::string::npos) return std::nullopt;
  return text;
}

std::optional<BottleProgram> program_of(const YAML::Node& entry) {
  if (!entry.IsMap()) return std::nullopt;
  const PathRules& rules = native_path_rules();
  auto name = scalar(entry, "name");
  if (!name) return std::nullopt;
  auto folder = scalar(entry, "folder");
  if (!folder || !rules.is_absolute(*folder)) {
    const auto path = scalar(entry, "path");
    if (!path || !rules.is_absolute(*path)) return std::nullopt;
    folder = rules.parent(*path);
  }
  if (!folder || !rules.is_absolute(*folder)) return std::nullopt;
  return BottleProgram{std::move(*name), std::move(*folder)};
}

}  // namespace

std::optional<BottleRecord> parse_bottle_record(std::string_view bytes) {
  try {
    const YAML::Node document = YAML::Load(std::string(bytes));
    if (!document.IsMap()) return std::nullopt;
    BottleRecord record;
    record.name = scalar(document, "Name").value_or("");
    record.runner = scalar(document, "Runner").value_or("");
    const YAML::Node programs = document["External_Programs"];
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

}  // namespace installer
