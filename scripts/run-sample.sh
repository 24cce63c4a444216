#!/usr/bin/env bash
# Builds everything and opens the installer on the sample package, with the
# sample engine and a fresh copy of the sample game folder. Without a
# display it renders the page headless (a screenshot run under a private
# Xvfb) and prints where the picture is.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

build=build/linux
shell="$build/installer-shell/lumetra-installer"
package="$build/samples/package"
engine="$build/samples/engine/lumetra-engine"
[ -d "$package" ] || package=samples/package

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # No display: a screenshot run of the sample package under a private Xvfb.
  picture="$PWD/build/sample-screenshot.png"
  profile=$(mktemp -d "${TMPDIR:-/tmp}/installer-profile-XXXXXX")
  trap 'rm -rf "$profile"' EXIT
  echo "No display: rendering the sample package headless under Xvfb"
  xvfb-run -a -s "-screen 0 1920x1080x24" env WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1 \
    "$shell" --assets "$package" --screenshot "$picture" --screenshot-profile "$profile" "$@"
  echo "Screenshot of the installer: $picture"
  exit 0
fi

game=$(mktemp -d "${TMPDIR:-/tmp}/sample-game-XXXXXX")
if [ -d "$build/samples/game" ]; then cp -a "$build/samples/game/." "$game/"; else cp -a samples/game/. "$game/"; fi
args=(--assets "$package" --game-root "$game" "$@")
[ -x "$engine" ] && args+=(--engine "$engine")
echo "Game folder copy: $game"
exec "$shell" "${args[@]}"
