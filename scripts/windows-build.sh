#!/usr/bin/env bash
# The Windows build (mingw-w64): configured (restoring the WebView2 SDK with
# dotnet and the Brotli decoder's sources with npm), then built whole and
# packed into build/windows/lumetra-installer-windows.zip.
# --samples-only builds just the sample engine, package and game, which
# the Linux shell's end-to-end tests run through Wine.
# Usage: windows-build.sh [--samples-only]
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/compiler-cache.sh
configured=$(cmake --preset windows) || { echo "$configured"; exit 1; }
# Without dotnet the Windows program is skipped; say so.
grep -i "skipped" <<<"$configured" || true
if [ "${1:-}" = --samples-only ]; then
  exec cmake --build --preset windows --target sample_package sample_game_program_layout
fi
cmake --build --preset windows || exit 1
zip=build/windows/lumetra-installer-windows.zip
[ ! -f "$zip" ] || echo "windows package: $zip ($(wc -c <"$zip") bytes)"
