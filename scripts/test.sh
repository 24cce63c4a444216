#!/usr/bin/env bash
# Set-up, then every test: the C++ tests under CTest on Linux, the code's
# layout, the GitHub workflows (schema, YAML, time limits), the shell end
# to end through WebDriver, the page's tests (rules in Vitest, flows in
# Debian's Chromium, screenshots left in build/page-screens), the fuzz
# targets over their corpora, the sanitizer builds, the Windows build's
# tests under Wine, the hosted Windows run rehearsed on a moved copy, and
# the Debian package installed and run. Runs all groups and fails if any
# failed.
set -uo pipefail
cd "$(dirname "$0")/.."

failed=()
timings=()
run_start=$SECONDS
# run NAME COMMAND...: one group, its wall time printed and kept for the
# table at the end.
run() {
  local name=$1 start=$SECONDS result=passed
  shift
  echo "=== $name"
  "$@" || { result=FAILED; failed+=("$name"); }
  local took=$((SECONDS - start))
  echo "=== $name: $result ($took s)"
  timings+=("$(printf '%-40s %5d s  %s' "$name" "$took" "$result")")
}
timing_table() {
  echo "=== wall time by group"
  printf '%s\n' "${timings[@]}"
  printf '%-40s %5d s\n' "whole run" $((SECONDS - run_start))
}

run "set-up: packages" bash scripts/setup.sh --packages-only
run "set-up: page and linux build" bash scripts/setup.sh
if ((${#failed[@]})); then
  timing_table
  echo "FAILED: ${failed[*]}"
  exit 1
fi
# The sanitizer, fuzz and Windows builds below configure with it too.
source scripts/compiler-cache.sh

run "linux unit tests" ctest --preset linux --output-on-failure -j2
run "include floors" bash scripts/check-floors.sh
run "clang-tidy on the portable floors" bash scripts/tidy.sh
run "code layout" bash scripts/format.sh --check
run "workflows" bash scripts/check-workflows.sh
# Before the shell's end-to-end group: that group runs the Windows build
# of the sample engine through Wine on the Linux shell.
windows_build() {
  local configured
  configured=$(cmake --preset windows) || { echo "$configured"; return 1; }
  # Without dotnet the Windows program is skipped; say so.
  grep -i "skipped" <<<"$configured" || true
  cmake --build --preset windows || return 1
  [ -f build/windows/lumetra-installer-windows.zip ] &&
    echo "windows package: build/windows/lumetra-installer-windows.zip ($(wc -c < build/windows/lumetra-installer-windows.zip) bytes)"
}
windows_tests() {
  local prefix
  prefix=$(mktemp -d "${TMPDIR:-/tmp}/wine-prefix-XXXXXX")
  # A throw-away prefix, headless: no display, no debug output, and no
  # offer to install Wine's Mono or Gecko. The prefix is fully set up (the
  # server idle) before the first test starts.
  local wine_env=(env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=")
  "${wine_env[@]}" wineboot -i >/dev/null 2>&1
  "${wine_env[@]}" wineserver -w
  # Tests that need the real WebView2 runtime run on the hosted runner only.
  "${wine_env[@]}" ctest --preset windows --output-on-failure -LE "needs the WebView2 runtime"
  local status=$?
  env WINEPREFIX="$prefix" wineserver -k 2>/dev/null
  rm -rf "$prefix"
  return $status
}
run "windows build" windows_build
run "windows tests under wine" windows_tests
# The hosted Windows runner's own script on a moved copy of that build.
run "windows runner rehearsal" bash scripts/windows-runner-rehearsal.sh
run "shell end to end" node --test --test-concurrency=1 installer-shell/tests/e2e/
run "page tests" bash -c 'cd web && npm test --silent'
run "page flows in chromium" bash -c 'cd web && npm run --silent test:browser'
# Every libFuzzer target once over its committed corpus (no fuzzing time).
run "fuzz corpus regression" bash scripts/fuzz.sh 0
# The portable floors' tests again with AddressSanitizer + UBSan and with
# ThreadSanitizer (the hundred-command stress test among them).
run "sanitizer build: asan" bash scripts/sanitizers.sh asan
run "sanitizer build: tsan" bash scripts/sanitizers.sh tsan
# The Debian package: installed on this machine, its program's screenshot run.
run "linux package" bash scripts/linux-package.sh

timing_table
if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "All test groups passed."
