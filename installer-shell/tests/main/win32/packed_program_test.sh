#!/bin/sh
# Packs the stand-in test program with the sample package and engine, as
# an author packs the installer with --shell, then starts the packed
# program with no arguments from a folder that holds nothing else.
# Usage: packed_program_test.sh <lumetra-installer.exe> <test program> <package folder> <engine>
program="$1"
test_program="$2"
package="$3"
engine="$4"
work=$(mktemp -d "${TMPDIR:-/tmp}/packed-program-test-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/shell" "$work/player"
# The program packed into needs the loader beside it, as the real one has.
cp "$test_program" "$work/shell/probe.exe"
cp "$(dirname "$program")/WebView2Loader.dll" "$work/shell/"
wine "$program" --pack "$package" --engine "$engine" --output "$work/player/russian-translation-setup.exe" \
  --shell "$work/shell/probe.exe" || { echo "packing failed"; exit 1; }
cd "$work/player" || exit 1
wine ./russian-translation-setup.exe
