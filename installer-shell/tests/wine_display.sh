#!/bin/sh
# Runs a command with Wine on a virtual X display: its own Xvfb and its own
# throw-away prefix made on that display (Wine keeps the display-less driver
# for a prefix first started without one, and then cannot create windows).
# The command and everything it starts share that display and prefix: a
# wine_display.sh run inside it runs its command there rather than making
# another (INSTALLER_WINE_SESSION names the session), and afterwards ends
# the Windows programs that command left running, as the end of a session
# of its own would, so that none of them reaches the next command.
# Usage: wine_display.sh <command> [arguments...]
if [ -n "${INSTALLER_WINE_SESSION:-}" ] && [ "$INSTALLER_WINE_SESSION" = "${DISPLAY:-}:${WINEPREFIX:-}" ]; then
  "$@"
  status=$?
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  exit $status
fi
command -v Xvfb >/dev/null || { echo "needs Xvfb"; exit 1; }
# A free display number: none whose socket or lock file exists.
display_number=$((100 + $$ % 150))
while [ -e "/tmp/.X11-unix/X$display_number" ] || [ -e "/tmp/.X$display_number-lock" ]; do
  display_number=$((display_number + 1))
done
display=:$display_number
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
prefix=$(mktemp -d "${TMPDIR:-/tmp}/wine-display-XXXXXX")
trap 'WINEPREFIX="$prefix" wineserver -k 2>/dev/null; kill "$xvfb" 2>/dev/null; rm -rf "$prefix"' EXIT
for _ in $(seq 100); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done
export DISPLAY="$display" WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export INSTALLER_WINE_SESSION="$DISPLAY:$WINEPREFIX"
unset WAYLAND_DISPLAY
wineboot -i >/dev/null 2>&1
wineserver -w
"$@"
