#!/usr/bin/env bash
# The unit tests built and run twice more: with AddressSanitizer +
# UndefinedBehaviorSanitizer ("asan" preset, clang; the same build holds
# the libFuzzer targets that scripts/fuzz.sh runs) and with ThreadSanitizer
# ("tsan" preset). Each build compiles the floors' libraries, the test
# programs and the samples they run, nothing else (no program, no
# benchmarks). scripts/test.sh builds both while other groups run and
# runs their tests afterwards.
# Usage: sanitizers.sh [--build-only | --tests-only] [asan] [tsan]
set -uo pipefail
cd "$(dirname "$0")/.."
build=1 tests=1
case "${1:-}" in
  --build-only) tests=0; shift ;;
  --tests-only) build=0; shift ;;
esac
failed=()
for preset in "${@:-asan tsan}"; do
  for p in $preset; do
    echo "=== $p"
    start=$SECONDS
    ok=1
    if ((build)); then
      { cmake --preset "$p" >/dev/null && cmake --build --preset "$p"; } || ok=0
      echo "$p build: $((SECONDS - start)) s"
    fi
    if ((ok && tests)); then
      start=$SECONDS
      ctest --preset "$p" -j2 -E '^floor_includes$' || ok=0
      echo "$p tests: $((SECONDS - start)) s"
    fi
    if ((ok)); then echo "=== $p: passed"; else echo "=== $p: FAILED"; failed+=("$p"); fi
  done
done
if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
