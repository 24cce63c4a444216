#!/usr/bin/env bash
# The Debian package of the Linux build: made with CPack, installed on this
# machine as a player would install it (apt installs its dependencies), and
# the installed program's screenshot run of the sample package checked
# (a 1280 x 860 PNG). Needs the build of scripts/setup.sh; root or sudo.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/linux
cmake --build --preset linux --target lumetra-installer sample_package >/dev/null
rm -rf "$build/package"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/package/lumetra-installer_*.deb)
echo "package: $deb ($(wc -c < "$deb") bytes)"
dpkg-deb --field "$deb" Depends
dpkg-deb --contents "$deb" | awk '{print $NF}'

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "./$deb" >/dev/null
program=/usr/bin/lumetra-installer
[ -x "$program" ] || { echo "not installed: $program"; exit 1; }
[ -x /usr/lib/lumetra-installer/lumetra-engine ] || { echo "not installed: the file engine"; exit 1; }
desktop-file-validate /usr/share/applications/lumetra-installer.desktop

work=$(mktemp -d "${TMPDIR:-/tmp}/linux-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
picture="$work/sample.png"
xvfb-run -a -s "-screen 0 1920x1080x24" env WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1 \
  "$program" --assets "$build/samples/package" --screenshot "$picture" --screenshot-profile "$work/profile"
size=$(identify -format '%wx%h' "$picture")
echo "installed program's screenshot: $size"
mkdir -p build/page-screens
cp "$picture" build/page-screens/installed-package-screenshot.png
[ "$size" = "1280x860" ]
