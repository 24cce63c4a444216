#!/bin/sh
# Packs the sample package and engine into the one program a player starts,
# with the Windows program itself (under Wine, in a prefix of its own that
# goes afterwards), as a translation author does on Windows.
# Usage: pack_sample.sh <lumetra-installer.exe> <package folder> <engine> <output>
program="$1"
package="$2"
engine="$3"
output="$4"
prefix=$(mktemp -d "${TMPDIR:-/tmp}/wine-pack-XXXXXX")
trap 'WINEPREFIX="$prefix" wineserver -k 2>/dev/null; rm -rf "$prefix"' EXIT
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
rm -f "$output"
wine "$program" --pack "$package" --engine "$engine" --output "$output" --title "Русификатор"
status=$?
[ $status -eq 0 ] && [ -s "$output" ] || { echo "packing the sample failed (status $status)"; exit 1; }
