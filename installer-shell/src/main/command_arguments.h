// Reading a page call's arguments into its command's Args: by the recorded
// name and JSON type, from web/src/page-protocol.json through the generated
// kernel/page_protocol.h, so no command spells its arguments by hand.
#pragma once

#include <concepts>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "kernel/page_protocol.h"  // generated from web/src/page-protocol.json
#include "text/json.h"

namespace installer {

// What a command's generated struct gives the reader: its name, its Args,
// the record of its arguments and pointers to Args' members in the
// record's order.
template <typename Command>
concept PageCommand = requires {
  { Command::kName } -> std::convertible_to<std::string_view>;
  typename Command::Args;
  { std::span<const page_protocol::RecordedValue>(Command::kRecord) };
  requires std::tuple_size_v<std::remove_const_t<decltype(Command::kMembers)>> == Command::kRecord.size();
};

// Checks the page's argument object against a command's record: every
// required argument present with its recorded JSON type, every optional one
// absent, null or of its type. Other members are ignored. The text names
// the first argument, in the record's order, that fails.
std::expected<void, std::string> check_arguments(std::string_view command,
                                                 std::span<const page_protocol::RecordedValue> record,
                                                 const Json& args);

namespace argument_reading {

// The value of `name` in a checked argument object, or nullptr.
const Json* find(const Json& args, std::string_view name);

inline void take(std::string& out, const Json* value) { out = value->get<std::string>(); }
inline void take(bool& out, const Json* value) { out = value->get<bool>(); }
inline void take(double& out, const Json* value) { out = value->get<double>(); }
template <typename T>
void take(std::optional<T>& out, const Json* value) {
  if (value == nullptr || value->is_null()) return;
  take(out.emplace(), value);
}

}  // namespace argument_reading

// The page's arguments as the command's Args, or the text of the first
// argument that does not fit the record.
template <PageCommand Command>
std::expected<typename Command::Args, std::string> read_arguments(const Json& args) {
  if (auto checked = check_arguments(Command::kName, Command::kRecord, args); !checked) {
    return std::unexpected(std::move(checked.error()));
  }
  typename Command::Args read{};
  [&]<std::size_t... Index>(std::index_sequence<Index...>) {
    (argument_reading::take(read.*std::get<Index>(Command::kMembers),
                            argument_reading::find(args, Command::kRecord[Index].name)),
     ...);
  }(std::make_index_sequence<Command::kRecord.size()>{});
  return read;
}

}  // namespace installer
