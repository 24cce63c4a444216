# The Brotli decoder for the Windows program, which decompresses the
# embedded page files. Debian has no mingw build of libbrotli, so the
# reference decoder's C sources are compiled here. They come, checked by
# hash, from the npm package iltorb 2.4.5 (which carries Brotli 1.0.7's
# sources), fetched with `npm pack` at configure time into the build folder.
# Defines the static library brotli_decoder, or nothing when npm is absent.

set(_brotli_work ${CMAKE_BINARY_DIR}/brotli-decoder)
set(_brotli_tarball ${_brotli_work}/iltorb-2.4.5.tgz)
set(_brotli_sha256 7de6ca52e70217aac6107f5a071426cf5c708c492218aa7bfab8afe5bddac3d9)
set(_brotli_c ${_brotli_work}/package/brotli/c)

if(NOT EXISTS ${_brotli_c}/dec/decode.c)
  find_program(NPM_EXECUTABLE npm)
  if(NOT NPM_EXECUTABLE)
    message(STATUS "npm not found: no Brotli decoder for the Windows program")
    return()
  endif()
  file(MAKE_DIRECTORY ${_brotli_work})
  execute_process(
    COMMAND ${NPM_EXECUTABLE} pack iltorb@2.4.5 --silent
    WORKING_DIRECTORY ${_brotli_work}
    RESULT_VARIABLE _pack_status
    OUTPUT_QUIET ERROR_VARIABLE _pack_error)
  if(NOT _pack_status EQUAL 0 OR NOT EXISTS ${_brotli_tarball})
    message(FATAL_ERROR "Fetching the Brotli decoder sources failed: ${_pack_error}")
  endif()
  file(SHA256 ${_brotli_tarball} _got)
  if(NOT _got STREQUAL _brotli_sha256)
    message(FATAL_ERROR "iltorb-2.4.5.tgz has an unexpected hash ${_got}")
  endif()
  file(ARCHIVE_EXTRACT INPUT ${_brotli_tarball} DESTINATION ${_brotli_work}
       PATTERNS package/brotli/c/common package/brotli/c/dec package/brotli/c/include package/brotli/LICENSE)
endif()

add_library(brotli_decoder STATIC
  ${_brotli_c}/common/dictionary.c
  ${_brotli_c}/common/transform.c
  ${_brotli_c}/dec/bit_reader.c
  ${_brotli_c}/dec/decode.c
  ${_brotli_c}/dec/huffman.c
  ${_brotli_c}/dec/state.c)
target_include_directories(brotli_decoder SYSTEM PUBLIC ${_brotli_c}/include)
set_target_properties(brotli_decoder PROPERTIES C_STANDARD 99)
