# The page protocol: command names, their arguments, and the progress event
# with its members, recorded once in web/src/page-protocol.json. The page
# imports that file; write_page_protocol_headers turns it into two C++
# headers at configure time (and again whenever the file changes):
# kernel/page_protocol.h, every command's name, arguments and record and the
# event's members, and kernel/page_commands.h, the function each command is,
# so the command table, the commands and the event's writer spell every name
# from the same record.

# "run_operation" -> "RunOperation".
function(_page_protocol_identifier name out)
  string(REPLACE "_" ";" _parts "${name}")
  set(_identifier "")
  foreach(_part IN LISTS _parts)
    string(SUBSTRING "${_part}" 0 1 _first)
    string(SUBSTRING "${_part}" 1 -1 _rest)
    string(TOUPPER "${_first}" _first)
    string(APPEND _identifier "${_first}${_rest}")
  endforeach()
  set(${out} "${_identifier}" PARENT_SCOPE)
endfunction()

# Reads the value members of `path` (an object of name -> {type, optional})
# into pieces of C++: constants named k<Name> in the namespace
# `namespace_name`, the initialisers of a RecordedValue array, one typed
# member per value (string: std::string, boolean: bool, number: double;
# optional ones in std::optional) and pointers to those members of `Args`.
# Sets <prefix>_COUNT, <prefix>_CONSTANTS, <prefix>_ROWS, <prefix>_MEMBERS
# and <prefix>_POINTERS.
function(_page_protocol_values json file prefix namespace_name)
  set(_path ${ARGN})
  string(JSON _count ERROR_VARIABLE _error LENGTH "${json}" ${_path})
  if(_error)
    message(FATAL_ERROR "${file}: ${_error}")
  endif()
  set(_constants "")
  set(_rows "")
  set(_members "")
  set(_pointers "")
  if(_count GREATER 0)
    math(EXPR _last "${_count} - 1")
    foreach(_index RANGE ${_last})
      string(JSON _name MEMBER "${json}" ${_path} ${_index})
      if(NOT _name MATCHES "^[a-z][a-z0-9_]*$")
        message(FATAL_ERROR "${file}: ${_path} names \"${_name}\"; names are lower case letters, digits and _")
      endif()
      string(JSON _type ERROR_VARIABLE _error GET "${json}" ${_path} ${_name} type)
      if(_error OR NOT _type MATCHES "^(string|boolean|number)$")
        message(FATAL_ERROR "${file}: ${_path} ${_name} needs a type: string, boolean or number")
      endif()
      string(JSON _optional ERROR_VARIABLE _error GET "${json}" ${_path} ${_name} optional)
      if(_error)
        set(_optional false)
      elseif(_optional STREQUAL "ON")
        set(_optional true)
      elseif(_optional STREQUAL "OFF")
        set(_optional false)
      else()
        message(FATAL_ERROR "${file}: ${_path} ${_name}.optional is ${_optional}, not true or false")
      endif()
      _page_protocol_identifier("${_name}" _identifier)
      string(APPEND _constants "inline constexpr std::string_view k${_identifier} = \"${_name}\";\n")
      string(APPEND _rows "    {\"${_name}\", \"${_type}\", ${_optional}},\n")
      if(_type STREQUAL "string")
        set(_member_type "std::string")
      elseif(_type STREQUAL "boolean")
        set(_member_type "bool")
      else()
        set(_member_type "double")
      endif()
      if(_optional)
        string(APPEND _members "    std::optional<${_member_type}> ${_name};\n")
      elseif(_type STREQUAL "string")
        string(APPEND _members "    ${_member_type} ${_name};\n")
      else()
        string(APPEND _members "    ${_member_type} ${_name}{};\n")
      endif()
      if(_pointers)
        string(APPEND _pointers ", ")
      endif()
      string(APPEND _pointers "&Args::${_name}")
    endforeach()
    set(_constants "namespace ${namespace_name} {\n${_constants}}  // namespace ${namespace_name}\n")
  endif()
  set(${prefix}_COUNT ${_count} PARENT_SCOPE)
  set(${prefix}_CONSTANTS "${_constants}" PARENT_SCOPE)
  set(${prefix}_ROWS "${_rows}" PARENT_SCOPE)
  set(${prefix}_MEMBERS "${_members}" PARENT_SCOPE)
  set(${prefix}_POINTERS "${_pointers}" PARENT_SCOPE)
endfunction()

# Writes kernel/page_protocol.h and kernel/page_commands.h under the folder
# `output` from the record `file`.
function(write_page_protocol_headers file output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(READ ${file} _json)
  string(JSON _count ERROR_VARIABLE _error LENGTH "${_json}" commands)
  if(_error)
    message(FATAL_ERROR "${file}: ${_error}")
  endif()
  set(_commands "")
  set(_table "")
  set(_functions "")
  math(EXPR _last "${_count} - 1")
  foreach(_index RANGE ${_last})
    string(JSON _command MEMBER "${_json}" commands ${_index})
    if(NOT _command MATCHES "^[a-z][a-z0-9_]*$")
      message(FATAL_ERROR "${file}: the command \"${_command}\" is not lower case letters, digits and _")
    endif()
    _page_protocol_identifier("${_command}" _identifier)
    _page_protocol_values("${_json}" ${file} _args ${_command}_args commands ${_command})
    string(APPEND _commands "
// ${_command}
struct ${_identifier} {
  static constexpr std::string_view kName = \"${_command}\";
  struct Args {
${_args_MEMBERS}  };
  static constexpr std::array<RecordedValue, ${_args_COUNT}> kRecord{{
${_args_ROWS}  }};
  // The members of Args in the order of kRecord.
  static constexpr auto kMembers = std::tuple{${_args_POINTERS}};
};
")
    string(APPEND _table "    {${_identifier}::kName, ${_identifier}::kRecord},\n")
    string(APPEND _functions
      "CommandAnswer ${_command}(const page_protocol::${_identifier}::Args& args, CommandContext& context);\n")
  endforeach()

  string(JSON _event ERROR_VARIABLE _error GET "${_json}" progressEvent name)
  if(_error OR NOT _event MATCHES "^[a-z][a-z0-9-]*$")
    message(FATAL_ERROR "${file}: progressEvent.name must be lower case letters, digits and -")
  endif()
  _page_protocol_values("${_json}" ${file} _members progress_members progressEvent members)

  file(CONFIGURE OUTPUT ${output}/kernel/page_protocol.h @ONLY CONTENT [[
// Written by CMake from web/src/page-protocol.json, the one record of the
// page protocol (the page imports the same file): edit that file, not this
// one.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

namespace installer::page_protocol {

// A command's argument or an event's member as recorded: its name, its JSON
// type ("string", "boolean" or "number") and whether it may be left out.
struct RecordedValue {
  std::string_view name;
  std::string_view type;
  bool optional = false;
};

struct RecordedCommand {
  std::string_view name;
  std::span<const RecordedValue> args;
};

// One struct per command, named after it ("run_operation": RunOperation):
// its name, its arguments as the command's function receives them (one
// member per recorded argument, by the same name), and the record they are
// read by.
@_commands@
// The progress event and its members.
inline constexpr std::string_view kProgressEvent = "@_event@";
@_members_CONSTANTS@
// The whole record, for checks against the command table.
inline constexpr std::array<RecordedCommand, @_count@> kCommands{{
@_table@}};
inline constexpr std::array<RecordedValue, @_members_COUNT@> kProgressMembers{{
@_members_ROWS@}};

}  // namespace installer::page_protocol
]])
  file(CONFIGURE OUTPUT ${output}/kernel/page_commands.h @ONLY CONTENT [[
// Written by CMake from web/src/page-protocol.json, the one record of the
// page protocol: edit that file, not this one.
#pragma once

#include "kernel/command_context.h"
#include "kernel/page_protocol.h"

namespace installer {

// The function of each page command, by the command's name. Each is defined
// in the file named after its command (`<floor>/<name>.cpp`), in the lowest
// floor that holds everything it touches, and run by its row of
// main/command_table.cpp.
@_functions@
}  // namespace installer
]])
endfunction()
