#!/usr/bin/env bash
# Set-up, then every test: the C++ tests under CTest on Linux, the include
# floors, clang-tidy, the code's layout, the GitHub workflows (schema,
# YAML, time limits), the shell end to end through WebDriver, the page's
# tests (rules in Vitest, flows in Debian's Chromium, screenshots left in
# build/page-screens), the Windows build's tests under Wine (the hosted
# Windows run rehearsed on a moved copy), the unit tests again with
# AddressSanitizer + UBSan and with ThreadSanitizer, the fuzz targets over
# their corpora, and the Debian package installed and run. Runs all groups,
# prints each group's wall time and a table of them at the end, and fails
# if any failed.
#
# The builds and checks that need no display and no test of their own (the
# Windows build, clang-tidy, the two sanitizer builds) run one after another
# in the background at the lowest CPU priority while the tests run, taking
# the cores the tests leave idle (waiting on windows, Wine and browsers);
# a test never waits on them and keeps the cores it asks for. A group that
# needs one of them collects it first: its output, and the time it took.
set -uo pipefail
cd "$(dirname "$0")/.."

failed=()
timings=()
run_start=$SECONDS
background_took=""
# run NAME COMMAND...: one group, its wall time printed and kept for the
# table at the end.
run() {
  local name=$1 start=$SECONDS result=passed
  shift
  background_took=""
  echo "=== $name"
  "$@" || { result=FAILED; failed+=("$name"); }
  local took=$((SECONDS - start))
  echo "=== $name: $result ($took s)"
  timings+=("$(printf '%-44s %5d s  %-6s %s' "$name" "$took" "$result" \
    "${background_took:+(ran $background_took s in the background)}")")
}
timing_table() {
  echo "=== wall time by group"
  printf '%s\n' "${timings[@]}"
  printf '%-44s %5d s\n' "whole run" $((SECONDS - run_start))
}
finish() {
  timing_table
  if ((${#failed[@]})); then
    echo "FAILED: ${failed[*]}"
    exit 1
  fi
  echo "All test groups passed."
}

run "set-up: packages" bash scripts/setup.sh --packages-only
run "set-up: page and linux build" bash scripts/setup.sh
# The Windows sample engine, package and game, which the shell's
# end-to-end group runs through Wine; the rest of that build is background
# work below.
run "windows samples build" bash scripts/windows-build.sh --samples-only
((${#failed[@]} == 0)) || finish

# The background work, in this order; each step's output and result go to
# build/background/<step>.{log,result}.
background_steps() {
  step "windows build" bash scripts/windows-build.sh
  step "clang-tidy" bash scripts/tidy.sh
  step "asan build" bash scripts/sanitizers.sh --build-only asan
  step "tsan build" bash scripts/sanitizers.sh --build-only tsan
}
step_file() { echo "build/background/${1// /-}"; }
step() {
  local file start=$SECONDS
  file=$(step_file "$1")
  shift
  "$@" >"$file.log" 2>&1 </dev/null
  echo "$? $((SECONDS - start))" >"$file.result"
}
rm -rf build/background
mkdir -p build/background
# Its own process group, so that an ended run ends all of it.
set -m
(
  renice -n 19 -p "$BASHPID" >/dev/null
  background_steps
) &
background=$!
set +m
trap 'kill -- -"$background" 2>/dev/null' EXIT
# collect STEP: the background step's output once it is done; fails when it
# failed or the background work ended without it.
collect() {
  local file status took
  file=$(step_file "$1")
  while [ ! -f "$file.result" ] && kill -0 "$background" 2>/dev/null; do sleep 1; done
  cat "$file.log" 2>/dev/null
  read -r status took <"$file.result" 2>/dev/null || { echo "$1: did not run"; return 1; }
  background_took=$took
  return "$status"
}

run "linux unit tests" ctest --preset linux --output-on-failure -j2
run "include floors" bash scripts/check-floors.sh
run "code layout" bash scripts/format.sh --check
run "workflows" bash scripts/check-workflows.sh
run "shell end to end" node --test --test-concurrency=1 installer-shell/tests/e2e/
run "page tests" bash -c 'cd web && npm test --silent'
run "page flows in chromium" bash -c 'cd web && npm run --silent test:browser'
run "windows build" collect "windows build"
# Its tests under Wine, each once and in one Wine session: the build
# machine's checks, then the hosted Windows runner's own script on a moved
# copy of that build.
run "windows tests under wine" bash scripts/windows-tests.sh
run "clang-tidy on the portable floors" collect "clang-tidy"
# The unit tests again with AddressSanitizer + UBSan and with
# ThreadSanitizer (the hundred-command stress test among them).
run "sanitizer build: asan" collect "asan build"
run "sanitizer tests: asan" bash scripts/sanitizers.sh --tests-only asan
# Every libFuzzer target (in the asan build) once over its committed
# corpus (no fuzzing time).
run "fuzz corpus regression" bash scripts/fuzz.sh 0
run "sanitizer build: tsan" collect "tsan build"
run "sanitizer tests: tsan" bash scripts/sanitizers.sh --tests-only tsan
# The Debian package: installed on this machine, its program's screenshot run.
run "linux package" bash scripts/linux-package.sh

finish
