# The WebView2 SDK for the Windows program, restored from NuGet with
# `dotnet restore` at configure time into the build folder (never committed).
# Sets WEBVIEW2_FOUND, and on success the imported target webview2::loader
# (WebView2.h; the loader is loaded at run time) and WEBVIEW2_LOADER_DLL.
# Without dotnet the Windows program is skipped; everything else builds.

set(WEBVIEW2_SDK_VERSION 1.0.2903.40)
set(WEBVIEW2_FOUND OFF)

find_program(DOTNET_EXECUTABLE dotnet)
if(NOT DOTNET_EXECUTABLE)
  message(STATUS "dotnet not found: the Windows program (WebView2) is skipped")
  return()
endif()

set(_sdk_work ${CMAKE_BINARY_DIR}/webview2-sdk)
set(_sdk_root ${_sdk_work}/packages/microsoft.web.webview2/${WEBVIEW2_SDK_VERSION}/build/native)
if(NOT EXISTS ${_sdk_root}/include/WebView2.h)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/webview2-sdk.csproj.in ${_sdk_work}/restore.csproj @ONLY)
  message(STATUS "Restoring Microsoft.Web.WebView2 ${WEBVIEW2_SDK_VERSION}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1
            ${DOTNET_EXECUTABLE} restore restore.csproj --packages ${_sdk_work}/packages
    WORKING_DIRECTORY ${_sdk_work}
    RESULT_VARIABLE _restore_status
    OUTPUT_VARIABLE _restore_output
    ERROR_VARIABLE _restore_output)
  if(NOT _restore_status EQUAL 0 OR NOT EXISTS ${_sdk_root}/include/WebView2.h)
    message(FATAL_ERROR "Restoring the WebView2 SDK failed:\n${_restore_output}")
  endif()
endif()

# The runtime version the SDK was built for: the oldest runtime we accept.
file(STRINGS ${_sdk_root}/include/WebView2EnvironmentOptions.h _target_line
     REGEX "#define CORE_WEBVIEW_TARGET_PRODUCT_VERSION L\"[0-9.]+\"")
string(REGEX MATCH "[0-9][0-9.]+" WEBVIEW2_TARGET_VERSION "${_target_line}")
if(NOT WEBVIEW2_TARGET_VERSION)
  message(FATAL_ERROR "No runtime version found in the WebView2 SDK's WebView2EnvironmentOptions.h")
endif()

add_library(webview2_loader INTERFACE)
target_compile_definitions(webview2_loader INTERFACE "WEBVIEW2_TARGET_VERSION=L\"${WEBVIEW2_TARGET_VERSION}\"")
target_include_directories(webview2_loader SYSTEM INTERFACE ${_sdk_root}/include
  ${PROJECT_SOURCE_DIR}/installer-shell/src/platform/win32/sdk-shim)
# No import library: the program loads WebView2Loader.dll from its own
# folder at run time, so a missing loader is the program's own dialog.
add_library(webview2::loader ALIAS webview2_loader)
set(WEBVIEW2_LOADER_DLL ${_sdk_root}/x64/WebView2Loader.dll)
set(WEBVIEW2_FOUND ON)
