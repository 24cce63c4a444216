# Sourced by the build scripts: with ccache on the machine, every build
# folder configured from here on compiles through it. Paths are hashed
# relative to the checkout, so the same sources in another clone or build
# folder (the sanitizer, fuzz and Windows builds share most of theirs
# across runs) are compiled once. A folder configured earlier keeps its
# own setting.
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
