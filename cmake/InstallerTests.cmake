# installer_add_test(NAME SOURCES... [LIBS ...])
# One CTest entry per test program, linked with the floor library named by
# INSTALLER_TEST_FLOOR in the calling folder (tests link only the floor they
# test and what lies below it). In the mingw build CTest runs it through the
# emulator from the toolchain file (wine64).
function(installer_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${INSTALLER_TEST_FLOOR} GTest::gtest_main GTest::gmock ${T_LIBS}
                                        installer_warnings)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300)
endfunction()
