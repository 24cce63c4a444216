#!/bin/sh
# A version.dll, and the libraries an elevated run's signature check
# loads (imagehlp.dll, dbghelp.dll, rsaenh.dll), planted beside the
# program (Wine takes a native library from the program's folder when
# WINEDLLOVERRIDES prefers it, as Windows
# takes any library that is not a known system one): the program, with its
# loader beside it, runs up to its web view's runtime check and ends
# (screenshot form: no dialog, no window), and no planted library has
# been loaded. A probe that loads the names the way system libraries do, in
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
# version.dll for the program's own imports; the others are what the
# signature check of an elevated run loads by name on its way.
libraries="version imagehlp dbghelp rsaenh"
for library in $libraries; do cp "$planted" "$folder/$library.dll"; done
cp "$probe" "$folder/probe.exe"
export WINEDLLOVERRIDES="version,imagehlp,dbghelp,rsaenh=n,b;mscoree,mshtml="

wine "$folder/probe.exe"
for library in $libraries; do
  [ -f "$folder/$library.dll.loaded" ] || { echo "the planted $library.dll does not load even by its bare name"; exit 1; }
  rm "$folder/$library.dll.loaded"
done

mkdir "$folder/profile"
wine "$folder/lumetra-installer.exe" --assets "$folder" --screenshot "$folder/page.png" \
  --screenshot-profile "$folder/profile" 2>"$folder/errors.txt"
status=$?
wineserver -w
for library in $libraries; do
  if [ -f "$folder/$library.dll.loaded" ]; then
    echo "the planted $library.dll was loaded into the program"
    exit 1
  fi
done
# It did run as far as the web view's runtime check (none under Wine).
grep -q "WebView2" "$folder/errors.txt" || { echo "the program ended early (status $status):"; cat "$folder/errors.txt"; exit 1; }
echo "planted $libraries: not loaded (program status $status)"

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
