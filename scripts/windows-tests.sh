#!/usr/bin/env bash
# The Windows build's tests under Wine, each once, in one Wine session (one
# virtual display, one prefix, one Wine server; wine_display.sh): the tests
# that check the build machine's own output (labelled "not on the Windows
# runner") under CTest here, then every other test through the hosted
# runner's own script on a moved copy of the build (the rehearsal).
# Tests that need the real WebView2 runtime run on the hosted runner only.
# Usage: windows-tests.sh   (after `cmake --build --preset windows`)
set -uo pipefail
cd "$(dirname "$0")/.."
if [ -z "${INSTALLER_WINE_SESSION:-}" ]; then
  exec sh installer-shell/tests/wine_display.sh bash "$0" "$@"
fi
status=0
start=$SECONDS
ctest --preset windows --output-on-failure -L "not on the Windows runner" -LE "needs the WebView2 runtime" || status=1
echo "build machine's checks under CTest: $((SECONDS - start)) s"
bash scripts/windows-runner-rehearsal.sh || status=1
exit $status
