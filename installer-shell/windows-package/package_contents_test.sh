#!/bin/sh
# The Windows package holds what a player needs to run it, and the program
# in it is the one just built.
zip="$1"
program="$2"
listing=$(cmake -E tar tf "$zip") || { echo "cannot read $zip"; exit 1; }
status=0
for entry in \
  lumetra-installer-windows/russian-translation-setup.exe \
  lumetra-installer-windows/lumetra-installer.exe \
  lumetra-installer-windows/WebView2Loader.dll \
  lumetra-installer-windows/engine/lumetra-engine.exe \
  lumetra-installer-windows/package/package.json \
  lumetra-installer-windows/package/art.webp \
  lumetra-installer-windows/package/worker-uninstall.exe \
  lumetra-installer-windows/sample-game/bin/Game.exe \
  lumetra-installer-windows/sample-game/data/core.pak \
  lumetra-installer-windows/install.cmd \
  lumetra-installer-windows/uninstall.cmd \
  lumetra-installer-windows/check-package.cmd \
  lumetra-installer-windows/package.schema.json \
  lumetra-installer-windows/README.txt
do
  printf '%s\n' "$listing" | grep -qx "$entry" || { echo "missing: $entry"; status=1; }
done
work=$(mktemp -d)
(cd "$work" && cmake -E tar xf "$zip") || status=1
cmp "$work/lumetra-installer-windows/lumetra-installer.exe" "$program" || { echo "the packed program differs"; status=1; }
for exe in lumetra-installer.exe engine/lumetra-engine.exe package/worker-uninstall.exe sample-game/bin/Game.exe; do
  head -c 2 "$work/lumetra-installer-windows/$exe" | grep -q MZ || { echo "not a Windows program: $exe"; status=1; }
done
# The packed sample: the very program, then its payload, ending in a trailer.
setup="$work/lumetra-installer-windows/russian-translation-setup.exe"
size=$(wc -c < "$program")
cmp -n "$size" "$setup" "$program" || { echo "the packed sample does not begin with the program"; status=1; }
[ "$(wc -c < "$setup")" -gt "$size" ] || { echo "the packed sample carries no payload"; status=1; }
tail -c 64 "$setup" | head -c 8 | grep -q LMTPAYLD || { echo "the packed sample ends in no trailer"; status=1; }
rm -rf "$work"
[ $status -eq 0 ] && echo "package: $(wc -c < "$zip") bytes, $(printf '%s\n' "$listing" | wc -l) entries"
exit $status
