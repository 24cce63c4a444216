// The table of page commands: names, argument types and the thread each
// runs on. Anything not in the table is refused before shell code runs.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kernel/command_context.h"

namespace installer {

enum class CommandThread { window, task };
enum class ArgType { string, boolean };

struct ArgSpec {
  std::string_view name;
  ArgType type;
  bool optional = false;
};

// Arguments after reading: every present argument has its declared type.
class CommandArgs {
 public:
  explicit CommandArgs(std::map<std::string, Json, std::less<>> values) : values_(std::move(values)) {}
  const std::string& string(std::string_view name) const;
  bool boolean(std::string_view name) const;
  std::optional<std::string> optional_string(std::string_view name) const;

 private:
  std::map<std::string, Json, std::less<>> values_;
};

using CommandFunction = CommandAnswer (*)(const CommandArgs&, CommandContext&);

struct CommandRow {
  std::string_view name;
  CommandThread thread;
  std::span<const ArgSpec> args;
  CommandFunction run;
};

// The rows the shell knows; nullptr for any other name.
const CommandRow* find_command(std::string_view name);
std::span<const CommandRow> command_table();

// Reads the declared arguments from the page's argument object by exact
// name and JSON type. A null or missing optional argument is absent.
std::expected<CommandArgs, std::string> read_arguments(const CommandRow& row, const Json& args);

std::string unknown_command_text(std::string_view name);

}  // namespace installer
