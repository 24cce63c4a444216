#!/usr/bin/env bash
# Lays out what the hosted Windows runner gets from the cross-build: every
# program and DLL of build/windows at its place, the sample package and
# game, and the test list CTest writes (tests.json). The workflow uploads
# this folder as its artifact; the runner rehearsal copies the same folder.
# Usage: windows-artifact.sh <folder>   (after `cmake --build --preset windows`)
set -euo pipefail
cd "$(dirname "$0")/.."
target=$1
build=build/windows
[ -n "$(find "$build" -name lumetra-installer.exe -print -quit)" ] ||
  { echo "no lumetra-installer.exe in $build: the Windows program was not built (dotnet missing?)"; exit 1; }
mkdir -p "$target"
ctest --preset windows --show-only=json-v1 >"$target/tests.json"
# Hidden folders stay out, as the artifact upload leaves them out.
(cd "$build" && find . -path '*/.*' -prune -o \( -name '*.exe' -o -name '*.dll' \) -type f -print0 |
  tar --null -T - -cf -) | tar -C "$target" -xf -
cp -r "$build/samples" "$target/"
# Steam's real store files the discovery tests read.
[ ! -d "$build/fixtures" ] || cp -r "$build/fixtures" "$target/"
echo "artifact: $(find "$target" -type f | wc -l) files in $target"
