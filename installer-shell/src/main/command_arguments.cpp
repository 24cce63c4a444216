#include "main/command_arguments.h"

namespace installer {
namespace {

bool has_type(const Json& value, std::string_view type) {
  if (type == "string") return value.is_string();
  if (type == "boolean") return value.is_boolean();
  return value.is_number();
}

std::string_view type_name(std::string_view type) {
  if (type == "string") return "a string";
  if (type == "boolean") return "a boolean";
  return "a number";
}

std::string invalid(std::string_view arg, std::string_view command, std::string_view why) {
  return "invalid args `" + std::string(arg) + "` for command `" + std::string(command) + "`: " + std::string(why);
}

}  // namespace

namespace argument_reading {

const Json* find(const Json& args, std::string_view name) {
  if (!args.is_object()) return nullptr;
  const auto it = args.find(std::string(name));
  return it == args.end() ? nullptr : &*it;
}

}  // namespace argument_reading

std::expected<void, std::string> check_arguments(std::string_view command,
                                                 std::span<const page_protocol::RecordedValue> record,
                                                 const Json& args) {
  for (const auto& arg : record) {
    const Json* value = argument_reading::find(args, arg.name);
    const bool absent = value == nullptr || value->is_null();
    if (absent && arg.optional) continue;
    if (value == nullptr) return std::unexpected(invalid(arg.name, command, "missing required argument"));
    if (!has_type(*value, arg.type)) {
      return std::unexpected(
          invalid(arg.name, command, "expected " + std::string(type_name(arg.type)) + ", found " + value->type_name()));
    }
  }
  return {};
}

}  // namespace installer
