#!/bin/sh
# The Windows program alone in a folder (as Explorer runs it from inside a
# zip), started under Wine with the working folder the program's build
# folder, which does hold WebView2Loader.dll: the loader is looked for only
# beside the program, so a window titled "Error" appears and the main
# window does not; dismissed with Enter, the program ends with status 1 and
# the line says why. Leaves a screenshot of the dialog beside the program.
program_dir="$1"
# Runs inside wine_display.sh, which provides DISPLAY and WINEPREFIX.
command -v xdotool >/dev/null || { echo "needs xdotool"; exit 1; }
[ -n "$DISPLAY" ] && [ -n "$WINEPREFIX" ] || { echo "run me through wine_display.sh"; exit 1; }
[ -f "$program_dir/WebView2Loader.dll" ] || { echo "no loader in $program_dir to be ignored"; exit 1; }

alone=$(mktemp -d)
trap 'rm -rf "$alone"' EXIT
cp "$program_dir/lumetra-installer.exe" "$alone/"
cd "$program_dir" || exit 1
errors=$(mktemp)
wine "$alone/lumetra-installer.exe" --assets . 2>"$errors" &
program=$!

dialog=$(timeout 120 xdotool search --sync --name '^Error$' | head -n 1)
[ -n "$dialog" ] || { echo "no window titled Error"; cat "$errors"; kill "$program"; exit 1; }
if xdotool search --name 'Русификатор от Tallowen' >/dev/null 2>&1; then
  echo "the main window exists"; kill "$program"; exit 1
fi
sleep 1
command -v import >/dev/null && import -window root "$program_dir/missing-loader-dialog.png" 2>/dev/null
xdotool windowactivate --sync "$dialog" 2>/dev/null
xdotool key --window "$dialog" Return
timeout 60 sh -c "while kill -0 $program 2>/dev/null; do sleep 0.2; done"
wait "$program"
status=$?
[ "$status" -eq 1 ] || { echo "expected status 1, got $status"; exit 1; }
grep -q "Не удалось открыть установщик: в папке программы нет файла WebView2Loader.dll" "$errors" || {
  echo "unexpected standard error:"; cat "$errors"; exit 1; }
rm -f "$errors"
echo "missing-loader dialog: shown, dismissed, status $status"
