#!/usr/bin/env bash
# clang-tidy (.clang-tidy) over the sources of the portable floors, two at
# a time, against the Linux build's compile commands. Fails on any finding.
# Usage: scripts/tidy.sh [build folder, default build/linux]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/linux}
# clang-tidy 16 or later: older ones cannot follow libstdc++ 12's
# std::expected (its constrained special members).
tidy=$(command -v clang-tidy-16 || command -v clang-tidy)
src=installer-shell/src
# clang 16 names C++23 "c++2b" and reports an older concepts level than the
# one libstdc++ 12 asks before it offers <expected>; it handles what
# <expected> uses. Windows-only sources are not in the Linux build's
# compile commands and are left to the mingw build's warnings.
find "$src/text" "$src/platform" "$src/kernel" "$src/engine" "$src/discovery" "$src/launch" "$src/main" \
  -maxdepth 1 -name '*.cpp' -not -name 'win32.*' -print0 | sort -z |
  xargs -0 -P2 -n1 "$tidy" -p "$build" --quiet \
    --extra-arg=-std=c++2b --extra-arg=-Wno-builtin-macro-redefined \
    --extra-arg=-U__cpp_concepts --extra-arg=-D__cpp_concepts=202002L
echo "clang-tidy: no findings"
