# Run by the CTest target_rules: fails while REPORT (written at configure
# time by installer_check_target_rules) lists a target breaking a rule.
file(READ ${REPORT} findings)
if(NOT findings STREQUAL "")
  message(FATAL_ERROR "targets breaking the rules of docs/architecture.md:\n${findings}")
endif()
message(STATUS "every target links installer_warnings; every floor links only the floors below it")
