#!/bin/sh
# A version.dll planted beside the program (Wine takes a native library
# from the program's folder when WINEDLLOVERRIDES prefers it, as Windows
# takes any library that is not a known system one): the program, with its
# loader beside it, runs up to its web view's runtime check and ends
# (screenshot form: no dialog, no window), and the planted library has not
# been loaded. A probe that loads the name the way system libraries do, in
# the same folder, proves the plant would be loaded where nothing narrows
# the search.
# $1: the program's folder (with WebView2Loader.dll); $2: the planted
# library; $3: the probe.
program_dir="$1"
planted="$2"
probe="$3"
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cp "$program_dir/lumetra-installer.exe" "$program_dir/WebView2Loader.dll" "$folder/"
cp "$planted" "$folder/version.dll"
cp "$probe" "$folder/probe.exe"
export WINEDLLOVERRIDES="version=n,b;mscoree,mshtml="

wine "$folder/probe.exe"
[ -f "$folder/version.dll.loaded" ] || { echo "the planted library does not load even by its bare name"; exit 1; }
rm "$folder/version.dll.loaded"

mkdir "$folder/profile"
wine "$folder/lumetra-installer.exe" --assets "$folder" --screenshot "$folder/page.png" \
  --screenshot-profile "$folder/profile" 2>"$folder/errors.txt"
status=$?
wineserver -w
if [ -f "$folder/version.dll.loaded" ]; then
  echo "the planted version.dll was loaded into the program"
  exit 1
fi
# It did run as far as the web view's runtime check (none under Wine).
grep -q "WebView2" "$folder/errors.txt" || { echo "the program ended early (status $status):"; cat "$folder/errors.txt"; exit 1; }
echo "planted version.dll: not loaded (program status $status)"

# Wine gives its programs an elevated token, so the program checks the
# loader's signature before it loads it: a loader altered by one byte is
# refused with its text, and so is a library that was never signed.
for swapped in altered unsigned; do
  cp "$program_dir/WebView2Loader.dll" "$folder/WebView2Loader.dll"
  if [ "$swapped" = altered ]; then
    printf 'X' | dd of="$folder/WebView2Loader.dll" bs=1 seek=4096 conv=notrunc 2>/dev/null
  else
    cp "$planted" "$folder/WebView2Loader.dll"
  fi
  wine "$folder/lumetra-installer.exe" --assets "$folder" --screenshot "$folder/page.png" \
    --screenshot-profile "$folder/profile" 2>"$folder/errors.txt"
  grep -q "WebView2Loader.dll в папке программы не подписан Microsoft" "$folder/errors.txt" ||
    { echo "the $swapped loader was not refused:"; cat "$folder/errors.txt"; exit 1; }
  [ ! -f "$folder/WebView2Loader.dll.loaded" ] || { echo "the unsigned loader was loaded"; exit 1; }
done
echo "altered and unsigned loaders: refused before loading"
