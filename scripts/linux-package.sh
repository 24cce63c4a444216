#!/usr/bin/env bash
# The Linux build's packages, made and run as a player would:
# - the Debian package (CPack), installed on this machine (apt installs its
#   dependencies); its program's screenshot run of the sample package, and
#   of a packed sample opened as "Open with" opens it (a path, no execute
#   bit), whose content type the desktop entry claims;
# - the RPM package for Fedora and openSUSE (CPack): its libraries required
#   by soname, unpacked into a clean folder and its program run there;
# - the portable folder (.tar.gz): unpacked into a clean folder and started
#   through its start script, which is also made to find a library missing
#   and must then name the packages to install and start nothing.
# Needs the build of scripts/setup.sh; root or sudo.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/linux
cmake --build --preset linux --target lumetra-installer sample_package >/dev/null
rm -rf "$build/package"
(cd "$build" && cpack -G "DEB;RPM" >/dev/null)
deb=$(ls "$build"/package/lumetra-installer_*.deb)
rpm=$(ls "$build"/package/lumetra-installer-*.rpm)
echo "package: $deb ($(wc -c < "$deb") bytes)"
dpkg-deb --field "$deb" Depends
dpkg-deb --contents "$deb" | awk '{print $NF}'

work=$(mktemp -d "${TMPDIR:-/tmp}/linux-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p build/page-screens
# screenshot NAME PROGRAM ARGUMENT...: the program's screenshot run, which
# must leave a 1280 x 860 picture (kept as build/page-screens/NAME.png).
screenshot() {
  local name=$1 picture="$work/$1.png" size
  shift
  xvfb-run -a -s "-screen 0 1920x1080x24" env WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1 \
    "$@" --screenshot "$picture" --screenshot-profile "$work/profile-$name"
  size=$(identify -format '%wx%h' "$picture")
  echo "$name: $size"
  cp "$picture" "build/page-screens/$name.png"
  [ "$size" = "1280x860" ]
}

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "./$deb" >/dev/null
program=/usr/bin/lumetra-installer
[ -x "$program" ] || { echo "not installed: $program"; exit 1; }
[ -x /usr/lib/lumetra-installer/lumetra-engine ] || { echo "not installed: the file engine"; exit 1; }
entry=/usr/share/applications/lumetra-installer.desktop
desktop-file-validate "$entry"
screenshot installed-package-screenshot "$program" --assets "$build/samples/package"

# "Open with": the packed sample as a download leaves it (not executable),
# its content type one the entry claims, opened by its path alone.
packed="$work/Русификатор-setup"
"$program" --pack "$build/samples/package" --engine "$build/samples/engine/lumetra-engine" --output "$packed" >/dev/null
chmod a-x "$packed"
type=$(gio info -a standard::content-type "$packed" | sed -n 's/.*standard::content-type: //p')
claimed=$(sed -n 's/^MimeType=//p' "$entry")
echo "packed program's content type: $type; the entry claims: $claimed"
[[ ";$claimed" == *";$type;"* ]] || { echo "the desktop entry does not claim $type"; exit 1; }
grep -q '^Exec=lumetra-installer %f$' "$entry"
screenshot installed-open-with-packed "$program" "$packed"
# A program without a package inside is said so; no window, no picture.
status=0
"$program" /usr/lib/lumetra-installer/lumetra-engine --screenshot "$work/no-package.png" 2>"$work/no-package.txt" || status=$?
cat "$work/no-package.txt"
[ "$status" -eq 1 ] && [ ! -e "$work/no-package.png" ] && grep -qF "нет пакета перевода" "$work/no-package.txt" ||
  { echo "a file without a package was not refused"; exit 1; }

# The RPM package: what it requires, and its program run from its files.
echo "package: $rpm ($(wc -c < "$rpm") bytes)"
requires=$(rpm -qpR "$rpm")
for library in 'libwebkit2gtk-4.1.so.0()(64bit)' 'libgtk-3.so.0()(64bit)' 'libsoup-3.0.so.0()(64bit)'; do
  grep -qxF "$library" <<<"$requires" || { echo "the RPM package does not require $library"; exit 1; }
done
mkdir "$work/rpm"
rpm2cpio "$rpm" | (cd "$work/rpm" && cpio -idm --quiet)
desktop-file-validate "$work/rpm/usr/share/applications/lumetra-installer.desktop"
[ -x "$work/rpm/usr/lib/lumetra-installer/lumetra-engine" ] || { echo "not in the RPM package: the file engine"; exit 1; }
screenshot rpm-package-screenshot "$work/rpm/usr/bin/lumetra-installer" --assets "$build/samples/package"

# The portable folder: unpacked into a clean home, started by its script
# with a package folder's path.
portable=$(bash scripts/linux-portable.sh)
echo "portable folder: $portable ($(wc -c < "$portable") bytes)"
tar -tzf "$portable"
mkdir "$work/home"
tar -xzf "$portable" -C "$work/home"
start=$(ls "$work"/home/*/lumetra-installer)
screenshot portable-screenshot "$start" "$build/samples/package"

# The same folder on a system without WebKitGTK 4.1 and with an old
# libstdc++: an ldd that says so comes first on the path. The script names
# the packages of each distribution and starts nothing.
mkdir "$work/fake-ldd"
cat >"$work/fake-ldd/ldd" <<'FAKE'
#!/bin/sh
/usr/bin/ldd "$@" | grep -v 'libwebkit2gtk-4.1.so.0'
printf '\tlibwebkit2gtk-4.1.so.0 => not found\n'
printf "%s: /lib/x86_64-linux-gnu/libstdc++.so.6: version \`GLIBCXX_3.4.29' not found (required by %s)\n" "$1" "$1"
FAKE
chmod +x "$work/fake-ldd/ldd"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY PATH="$work/fake-ldd:$PATH" "$start" "$build/samples/package" \
  --screenshot "$work/missing.png" 2>"$work/missing.txt" || status=$?
cat "$work/missing.txt"
[ "$status" -eq 127 ] || { echo "the start script ended with $status, not 127"; exit 1; }
[ ! -e "$work/missing.png" ] || { echo "the program was started although a library is missing"; exit 1; }
for line in "Не найдены: libwebkit2gtk-4.1.so.0." "старее, чем нужно: libstdc++.so.6 (GLIBCXX_3.4.29)." \
  "sudo apt install libwebkit2gtk-4.1-0" "sudo dnf install webkit2gtk4.1" \
  "sudo pacman -S webkit2gtk-4.1" "sudo zypper install libwebkit2gtk-4_1-0"; do
  grep -qF "$line" "$work/missing.txt" || { echo "the missing-library text lacks: $line"; exit 1; }
done
