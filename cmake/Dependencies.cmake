# Third-party libraries, all from Debian packages; for the Windows build,
# C libraries Debian has no mingw build of come as sources from the npm
# registry, checked by hash (BrotliDecoder.cmake, SqliteAmalgamation.cmake).
#
# In the mingw build the Debian headers of header-only libraries are reused
# through a staging folder (never the whole /usr/include), and GoogleTest is
# built from the sources Debian ships in /usr/src/googletest.

find_package(Threads REQUIRED)

if(CMAKE_CROSSCOMPILING)
  set(_stage ${CMAKE_BINARY_DIR}/third-party-include)
  file(MAKE_DIRECTORY ${_stage})
  if(NOT EXISTS ${_stage}/nlohmann)
    file(COPY /usr/include/nlohmann DESTINATION ${_stage})
  endif()
  add_library(nlohmann_json_headers INTERFACE)
  target_include_directories(nlohmann_json_headers SYSTEM INTERFACE ${_stage})
  add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json_headers)

  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(INSTALLER_BUILD_BENCHMARKS OFF)
  # Stores' databases are read on both systems.
  include(${CMAKE_CURRENT_LIST_DIR}/SqliteAmalgamation.cmake)
  if(INSTALLER_BUILD_SHELL)
    # The Windows program: the WebView2 SDK and a Brotli decoder.
    include(${CMAKE_CURRENT_LIST_DIR}/WebView2Sdk.cmake)
    include(${CMAKE_CURRENT_LIST_DIR}/BrotliDecoder.cmake)
  endif()
else()
  find_package(nlohmann_json 3 REQUIRED)
  find_package(GTest REQUIRED)
  if(INSTALLER_BUILD_BENCHMARKS)
    find_package(benchmark REQUIRED)
  endif()
  find_package(SQLite3 REQUIRED)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
  pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
  if(INSTALLER_BUILD_SHELL)
    pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
  endif()
endif()
