# System libraries the Windows program binds late. The loader resolves a
# program's imports, and the imports of those libraries, before its first
# instruction, looking in the program's own folder first for any library
# that is not a known system one; nothing the program does can narrow that
# search in time. The program itself (a target with the property
# INSTALLER_DELAYED_IMPORTS on) therefore links delay-import libraries for
# every system library but kernel32, msvcrt and advapi32: they are loaded on
# first use, after the program has narrowed the search to System32. Other
# targets (the tests) link the ordinary import libraries.

# installer_system_libraries(<out-var> <library>...): the link items for the
# libraries, ordinary or delayed by the linked target's property.
function(installer_system_libraries out_var)
  set(items)
  foreach(library IN LISTS ARGN)
    find_library(INSTALLER_IMPORT_LIBRARY_${library} NAMES lib${library}.a REQUIRED)
    set(delayed ${CMAKE_BINARY_DIR}/delayed-imports/lib${library}-delayed.a)
    if(NOT EXISTS ${delayed} OR ${INSTALLER_IMPORT_LIBRARY_${library}} IS_NEWER_THAN ${delayed})
      file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/delayed-imports)
      execute_process(
        COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/delay-import-library.sh ${CMAKE_NM} ${CMAKE_DLLTOOL}
                ${INSTALLER_IMPORT_LIBRARY_${library}} ${delayed}
        RESULT_VARIABLE made)
      if(NOT made EQUAL 0)
        message(FATAL_ERROR "The delay-import library of ${library} could not be made")
      endif()
    endif()
    list(APPEND items "$<IF:$<BOOL:$<TARGET_PROPERTY:INSTALLER_DELAYED_IMPORTS>>,${delayed},${library}>")
  endforeach()
  set(${out_var} ${items} PARENT_SCOPE)
endfunction()
