#!/bin/sh
# Runs a command with Wine on a virtual X display: its own Xvfb and its own
# throw-away prefix made on that display (Wine keeps the display-less driver
# for a prefix first started without one, and then cannot create windows).
# Usage: wine_display.sh <command> [arguments...]
command -v Xvfb >/dev/null || { echo "needs Xvfb"; exit 1; }
display=:$((100 + $$ % 150))
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
prefix=$(mktemp -d "${TMPDIR:-/tmp}/wine-display-XXXXXX")
trap 'WINEPREFIX="$prefix" wineserver -k 2>/dev/null; kill "$xvfb" 2>/dev/null; rm -rf "$prefix"' EXIT
for _ in $(seq 100); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
export DISPLAY="$display" WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WAYLAND_DISPLAY
wineboot -i >/dev/null 2>&1
wineserver -w
"$@"
