# installer_warnings: the one set of warnings every target of the project
# links (PRIVATE). Warnings are errors in CI (CI=true in the environment)
# or when INSTALLER_WERROR is set.
if("$ENV{CI}" STREQUAL "true")
  set(_werror_default ON)
else()
  set(_werror_default OFF)
endif()
option(INSTALLER_WERROR "Treat warnings as errors" ${_werror_default})

add_library(installer_warnings INTERFACE)
target_compile_options(installer_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(INSTALLER_WERROR)
  target_compile_options(installer_warnings INTERFACE -Werror)
endif()
# mingw-w64's GCC 12 reports a false -Wrestrict inside libstdc++'s
# char_traits when std::string is inlined with optimisation (GCC bug
# 105329); it can go with a newer GCC.
if(MINGW)
  target_compile_options(installer_warnings INTERFACE -Wno-restrict)
endif()
