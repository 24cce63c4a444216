#!/usr/bin/env bash
# Builds the libFuzzer targets (clang with AddressSanitizer and
# UndefinedBehaviorSanitizer: the "asan" preset, whose build also holds the
# sanitizer unit tests) and runs every target for the given number of
# seconds (default 60). With 0 it only runs each target once over its
# committed corpus, as a quick regression pass.
#
# New inputs go to build/fuzz/corpus/<target>, crashes to
# build/fuzz/artifacts/<target>/; add a crash's input to
# installer-shell/fuzz/corpus/<target>/ with its fix.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

seeds=installer-shell/fuzz/corpus
targets=()
for target_path in "$seeds"/*/; do targets+=("$(basename "$target_path")"); done
cmake --preset asan >/dev/null || exit 1
cmake --build --preset asan --target "${targets[@]}" >/dev/null ||
  { cmake --build --preset asan --target "${targets[@]}"; exit 1; }

bin=build/asan/installer-shell/fuzz
fixtures=installer-shell/tests/discovery/fixtures
failed=()
for target_path in "$seeds"/*/; do
  target=$(basename "$target_path")
  extra=()
  [ "$target" = key_values_fuzz ] && extra=("$fixtures/steamlocate" "$fixtures/valvefilevdf")
  mkdir -p build/fuzz
  log=build/fuzz/$target.log
  if [ "$seconds" -eq 0 ]; then
    # Every committed input once; no new inputs.
    "$bin/$target" -runs=0 -print_final_stats=1 "$target_path" "${extra[@]}" >"$log" 2>&1
  else
    mkdir -p "build/fuzz/corpus/$target" "build/fuzz/artifacts/$target"
    "$bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="build/fuzz/artifacts/$target/" \
      "build/fuzz/corpus/$target" "$target_path" "${extra[@]}" >"$log" 2>&1
  fi
  status=$?
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
  coverage=$(grep -E '^#[0-9]+' "$log" | tail -1 | grep -o 'cov: [0-9]* ft: [0-9]*')
  printf '%-22s %s executions=%s %s\n' "$target" "$([ $status -eq 0 ] && echo ok || echo FAILED)" \
    "${runs:-?}" "${coverage:-}"
  if [ $status -ne 0 ]; then
    failed+=("$target")
    tail -30 "$log"
  fi
done
if ((${#failed[@]})); then
  echo "fuzz: FAILED ${failed[*]}"
  exit 1
fi
