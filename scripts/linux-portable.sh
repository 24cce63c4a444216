#!/usr/bin/env bash
# The portable folder of the Linux build, for any distribution with GTK 3
# and WebKitGTK 4.1 (and a Steam Deck's Desktop Mode): unpacked anywhere in
# the home folder and started by its script, which first says which
# packages to install when a library is missing. Prints the path of
# build/linux/package/lumetra-installer-<version>-linux-<arch>.tar.gz.
# Needs the build of scripts/setup.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/linux
cmake --build --preset linux --target lumetra-installer file_engine >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name="lumetra-installer-$version-linux-$(uname -m)"
stage="$build/portable"
rm -rf "$stage"
cmake --install "$build" --prefix "$stage/installed" --strip >/dev/null
folder="$stage/$name"
mkdir -p "$folder/bin"
cp "$stage/installed/bin/lumetra-installer" "$folder/bin/"
cp "$stage/installed/lib/lumetra-installer/lumetra-engine" "$folder/bin/"
cp "$stage/installed/share/icons/hicolor/256x256/apps/lumetra-installer.png" "$folder/"
install -m 755 installer-shell/linux-package/portable/lumetra-installer "$folder/lumetra-installer"
mkdir -p "$build/package"
archive="$build/package/$name.tar.gz"
tar -C "$stage" --owner=0 --group=0 --numeric-owner -czf "$archive" "$name"
echo "$archive"
