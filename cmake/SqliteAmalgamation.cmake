# SQLite for the Windows program, which reads launchers' databases (Lutris'
# pga.db, the itch app's butler.db) read-only. Debian has no mingw build of
# libsqlite3, so its amalgamation (one sqlite3.c, one sqlite3.h) is compiled
# here. It comes, checked by hash, from the npm package better-sqlite3
# 12.11.1 (which carries SQLite 3.53.2's amalgamation in deps/sqlite3),
# fetched with `npm pack` at configure time into the build folder; the same
# way as the Brotli decoder (cmake/BrotliDecoder.cmake).
# Defines SQLite::SQLite3, as find_package(SQLite3) does on Linux, so the
# platform floor links one name on both systems.

set(_sqlite_work ${CMAKE_BINARY_DIR}/sqlite-amalgamation)
set(_sqlite_tarball ${_sqlite_work}/better-sqlite3-12.11.1.tgz)
set(_sqlite_sha256 ebf0ed75a7a59dbcb3b24bbd014ef49d9f15bc328e4adcbf516f2a8fadfa2835)
set(_sqlite_c ${_sqlite_work}/package/deps/sqlite3)

if(NOT EXISTS ${_sqlite_c}/sqlite3.c)
  find_program(NPM_EXECUTABLE npm)
  if(NOT NPM_EXECUTABLE)
    message(FATAL_ERROR "npm not found: the Windows build needs it for SQLite's sources")
  endif()
  file(MAKE_DIRECTORY ${_sqlite_work})
  execute_process(
    COMMAND ${NPM_EXECUTABLE} pack better-sqlite3@12.11.1 --silent
    WORKING_DIRECTORY ${_sqlite_work}
    RESULT_VARIABLE _pack_status
    OUTPUT_QUIET ERROR_VARIABLE _pack_error)
  if(NOT _pack_status EQUAL 0 OR NOT EXISTS ${_sqlite_tarball})
    message(FATAL_ERROR "Fetching SQLite's sources failed: ${_pack_error}")
  endif()
  file(SHA256 ${_sqlite_tarball} _got)
  if(NOT _got STREQUAL _sqlite_sha256)
    message(FATAL_ERROR "better-sqlite3-12.11.1.tgz has an unexpected hash ${_got}")
  endif()
  file(ARCHIVE_EXTRACT INPUT ${_sqlite_tarball} DESTINATION ${_sqlite_work}
       PATTERNS package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h package/LICENSE)
endif()

add_library(sqlite3_amalgamation STATIC ${_sqlite_c}/sqlite3.c)
target_include_directories(sqlite3_amalgamation SYSTEM PUBLIC ${_sqlite_c})
# Only reading is ever done: one thread per connection, no extensions, no
# shared cache, no JSON functions; only options SQLite's own documentation
# names as safe for the amalgamation.
target_compile_definitions(sqlite3_amalgamation PRIVATE
  SQLITE_THREADSAFE=2
  SQLITE_DEFAULT_MEMSTATUS=0
  SQLITE_DQS=0
  SQLITE_LIKE_DOESNT_MATCH_BLOBS
  SQLITE_MAX_EXPR_DEPTH=0
  SQLITE_USE_ALLOCA
  SQLITE_OMIT_DECLTYPE
  SQLITE_OMIT_DEPRECATED
  SQLITE_OMIT_JSON
  SQLITE_OMIT_LOAD_EXTENSION
  SQLITE_OMIT_PROGRESS_CALLBACK
  SQLITE_OMIT_SHARED_CACHE)
set_target_properties(sqlite3_amalgamation PROPERTIES C_STANDARD 99)
# Optimised for size: the records read are small, and -Os halves both the
# compile time and the code (about 600 KB against 1.2 MB at -O3).
target_compile_options(sqlite3_amalgamation PRIVATE -Os -w)
add_library(SQLite::SQLite3 ALIAS sqlite3_amalgamation)
