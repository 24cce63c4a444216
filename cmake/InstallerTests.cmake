# installer_add_test(NAME SOURCES... [LIBS ...])
# One CTest entry per test program, linked with the floor library named by
# INSTALLER_TEST_FLOOR in the calling folder (tests link only the floor they
# test and what lies below it) and, above the text floor, the kit of
# stand-ins (tests/support). In the mingw build CTest runs it through the
# emulator from the toolchain file (wine64). It runs in its build folder,
# named in the test list, so that paths of helper programs and samples
# compiled in relative to that folder hold wherever the build is moved.
function(installer_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(NOT INSTALLER_TEST_FLOOR STREQUAL "installer_text")
    list(APPEND T_LIBS installer_test_support)
  endif()
  target_link_libraries(${name} PRIVATE ${INSTALLER_TEST_FLOOR} GTest::gtest_main GTest::gmock ${T_LIBS}
                                        installer_warnings)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT 300 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# installer_not_on_windows_runner(NAME WHY)
# The hosted Windows runner (scripts/windows-native-tests.py) lists the test
# with this reason and leaves it out.
function(installer_not_on_windows_runner name why)
  set_property(TEST ${name} APPEND PROPERTY LABELS "not on the Windows runner: ${why}")
endfunction()

# installer_needs_webview2_runtime(NAME)
# The test needs the real WebView2 runtime: it runs on the hosted Windows
# runner only, neither under Wine nor in the runner's rehearsal.
function(installer_needs_webview2_runtime name)
  set_property(TEST ${name} APPEND PROPERTY LABELS "needs the WebView2 runtime")
endfunction()
