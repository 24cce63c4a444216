#!/usr/bin/env bash
# The portable floors' unit tests built and run twice more: with
# AddressSanitizer + UndefinedBehaviorSanitizer ("asan" preset) and with
# ThreadSanitizer ("tsan" preset). scripts/test.sh runs both.
set -uo pipefail
cd "$(dirname "$0")/.."
failed=()
for preset in "${@:-asan tsan}"; do
  for p in $preset; do
    echo "=== $p"
    if cmake --preset "$p" >/dev/null && cmake --build --preset "$p" && ctest --preset "$p" -j2 -E '^floor_includes$'; then
      echo "=== $p: passed"
    else
      echo "=== $p: FAILED"
      failed+=("$p")
    fi
  done
done
if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
