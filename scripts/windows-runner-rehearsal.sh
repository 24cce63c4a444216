#!/usr/bin/env bash
# The hosted Windows run rehearsed on this machine: the runner's own script
# (scripts/windows-native-tests.py) on a copy of the checkout and of the
# Windows build's artifact in another folder, with Wine's loader standing
# in for starting a program natively. This checkout is hidden while it
# runs (a private mount namespace), so a test that still reaches for a path
# of the build machine fails here as it would on the runner. The tests
# run on one virtual display with one Wine prefix (wine_display.sh).
# Usage: windows-runner-rehearsal.sh   (after `cmake --build --preset windows`)
set -euo pipefail
cd "$(dirname "$0")/.."
checkout=$PWD
root=$(mktemp -d "${TMPDIR:-/tmp}/windows-runner-XXXXXX")
trap 'rm -rf "$root"' EXIT
case "$root/" in "$checkout"/*) echo "the rehearsal folder must lie outside the checkout"; exit 1 ;; esac

# The checkout as the runner's checkout step lays it out: the tracked files.
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
  tar --null -T - -cf - | tar -C "$root" -xf -
# The artifact where the runner's download step puts it.
bash scripts/windows-artifact.sh "$root/build/windows"

# Root may mount in a namespace of its own; anyone else maps to root in a
# user namespace first.
namespace=(unshare --mount)
[ "$(id -u)" -eq 0 ] || namespace=(unshare --map-root-user --mount)
start=$SECONDS
status=0
"${namespace[@]}" sh -c '
  cd "$2" && mount -t tmpfs -o size=1m hidden "$1" || exit 1
  exec sh installer-shell/tests/wine_display.sh python3 scripts/windows-native-tests.py --loader wine build/windows/tests.json
' rehearsal "$checkout" "$root" || status=$?
echo "rehearsal: $((SECONDS - start)) s"
exit $status
