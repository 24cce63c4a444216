# The page protocol: command names, their arguments, and the progress event
# with its members, recorded once in web/src/page-protocol.json. The page
# imports that file; write_page_protocol_header turns it into a C++ header at
# configure time (and again whenever the file changes), so the command table
# and the event's writer spell every name from the same record.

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
# into two pieces of C++: constants named k<Name> in the namespace
# `namespace_name`, and the initialisers of a RecordedValue array.
# Sets <prefix>_COUNT, <prefix>_CONSTANTS and <prefix>_ROWS.
function(_page_protocol_values json file prefix namespace_name)
  set(_path ${ARGN})
  string(JSON _count ERROR_VARIABLE _error LENGTH "${json}" ${_path})
  if(_error)
    message(FATAL_ERROR "${file}: ${_error}")
  endif()
  set(_constants "")
  set(_rows "")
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
    endforeach()
    set(_constants "namespace ${namespace_name} {\n${_constants}}  // namespace ${namespace_name}\n")
  endif()
  set(${prefix}_COUNT ${_count} PARENT_SCOPE)
  set(${prefix}_CONSTANTS "${_constants}" PARENT_SCOPE)
  set(${prefix}_ROWS "${_rows}" PARENT_SCOPE)
endfunction()

# Writes `output` (namespace installer::page_protocol) from the record `file`.
function(write_page_protocol_header file output)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  file(READ ${file} _json)
  string(JSON _count ERROR_VARIABLE _error LENGTH "${_json}" commands)
  if(_error)
    message(FATAL_ERROR "${file}: ${_error}")
  endif()
  set(_commands "")
  set(_arguments "")
  set(_records "")
  set(_table "")
  math(EXPR _last "${_count} - 1")
  foreach(_index RANGE ${_last})
    string(JSON _command MEMBER "${_json}" commands ${_index})
    if(NOT _command MATCHES "^[a-z][a-z0-9_]*$")
      message(FATAL_ERROR "${file}: the command \"${_command}\" is not lower case letters, digits and _")
    endif()
    _page_protocol_identifier("${_command}" _identifier)
    string(APPEND _commands "inline constexpr std::string_view k${_identifier} = \"${_command}\";\n")
    _page_protocol_values("${_json}" ${file} _args ${_command}_args commands ${_command})
    string(APPEND _arguments "${_args_CONSTANTS}")
    if(_args_COUNT GREATER 0)
      string(APPEND _records
        "inline constexpr std::array<RecordedValue, ${_args_COUNT}> k${_identifier}Args{{\n${_args_ROWS}}};\n")
      string(APPEND _table "    {k${_identifier}, k${_identifier}Args},\n")
    else()
      string(APPEND _table "    {k${_identifier}, {}},\n")
    endif()
  endforeach()

  string(JSON _event ERROR_VARIABLE _error GET "${_json}" progressEvent name)
  if(_error OR NOT _event MATCHES "^[a-z][a-z0-9-]*$")
    message(FATAL_ERROR "${file}: progressEvent.name must be lower case letters, digits and -")
  endif()
  _page_protocol_values("${_json}" ${file} _members progress_members progressEvent members)

  file(CONFIGURE OUTPUT ${output} @ONLY CONTENT [[
// Written by CMake from web/src/page-protocol.json, the one record of the
// page protocol (the page imports the same file): edit that file, not this
// one.
#pragma once

#include <array>
#include <span>
#include <string_view>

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

// Command names.
@_commands@
// Argument names, one namespace per command.
@_arguments@
// The progress event and its members.
inline constexpr std::string_view kProgressEvent = "@_event@";
@_members_CONSTANTS@
// The whole record, for checks against the command table.
@_records@inline constexpr std::array<RecordedCommand, @_count@> kCommands{{
@_table@}};
inline constexpr std::array<RecordedValue, @_members_COUNT@> kProgressMembers{{
@_members_ROWS@}};

}  // namespace installer::page_protocol
]])
endfunction()
