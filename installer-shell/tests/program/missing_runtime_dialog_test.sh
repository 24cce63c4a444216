#!/bin/sh
# The Windows program under Wine on a (virtual) X display, without a
# WebView2 runtime: a window titled "Error" appears, the main window does
# not; dismissed with Enter, the program ends with a failure status.
# Leaves a screenshot of the dialog beside the program.
program_dir="$1"
# Runs inside wine_display.sh, which provides DISPLAY and WINEPREFIX.
command -v xdotool >/dev/null || { echo "needs xdotool"; exit 1; }
[ -n "$DISPLAY" ] && [ -n "$WINEPREFIX" ] || { echo "run me through wine_display.sh"; exit 1; }

cd "$program_dir" || exit 1
errors=$(mktemp)
wine lumetra-installer.exe --assets . 2>"$errors" &
program=$!

dialog=$(timeout 120 xdotool search --sync --name '^Error$' | head -n 1)
[ -n "$dialog" ] || { echo "no window titled Error"; kill "$program"; exit 1; }
if xdotool search --name 'Русификатор от Tallowen' >/dev/null 2>&1; then
  echo "the main window exists"; kill "$program"; exit 1
fi
sleep 1
command -v import >/dev/null && import -window root "$program_dir/missing-runtime-dialog.png" 2>/dev/null
xdotool windowactivate --sync "$dialog" 2>/dev/null
xdotool key --window "$dialog" Return
timeout 60 sh -c "while kill -0 $program 2>/dev/null; do sleep 0.2; done"
wait "$program"
status=$?
[ "$status" -ne 0 ] || { echo "expected a failure status, got 0"; exit 1; }
grep -q "Не удалось открыть установщик: среда выполнения WebView2 не найдена" "$errors" || {
  echo "unexpected standard error:"; cat "$errors"; exit 1; }
rm -f "$errors"
echo "missing-runtime dialog: shown, dismissed, status $status"
