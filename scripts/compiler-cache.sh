# Sourced by the build scripts: with ccache on the machine, every build
# folder configured from here on compiles through it. Paths are hashed
# relative to the checkout, so the same sources in another clone or build
# folder (the sanitizer and Windows builds share most of theirs across
# runs) are compiled once. A folder configured earlier keeps its own
# setting. The compiler's own list of included files stands in for a
# second run of the preprocessor (depend mode).
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
