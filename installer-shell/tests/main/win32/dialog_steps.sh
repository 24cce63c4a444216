# The steps the missing-loader and missing-runtime dialog tests share,
# sourced by both. They run inside wine_display.sh, which provides DISPLAY
# and WINEPREFIX.

# Ends the test unless xdotool and the virtual display are there.
need_display() {
  command -v xdotool >/dev/null || { echo "needs xdotool"; exit 1; }
  [ -n "$DISPLAY" ] && [ -n "$WINEPREFIX" ] || { echo "run me through wine_display.sh"; exit 1; }
}

# dismiss_error_dialog PID ERRORS SCREENSHOT
# Waits for the window titled "Ошибка установщика" of the program PID (its standard
# error in the file ERRORS) while the main window stays absent, leaves a
# screenshot of the screen in SCREENSHOT, dismisses the dialog with Enter
# and waits for the program's end; its exit status is then in $status.
dismiss_error_dialog() {
  dialog=$(timeout 120 xdotool search --sync --name '^Ошибка установщика$' | head -n 1)
  [ -n "$dialog" ] || { echo "no window titled Ошибка установщика"; cat "$2"; kill "$1"; exit 1; }
  if xdotool search --name 'Русификатор от Tallowen' >/dev/null 2>&1; then
    echo "the main window exists"; kill "$1"; exit 1
  fi
  sleep 1
  command -v import >/dev/null && import -window root "$3" 2>/dev/null
  xdotool windowactivate --sync "$dialog" 2>/dev/null
  xdotool key --window "$dialog" Return
  timeout 60 sh -c "while kill -0 $1 2>/dev/null; do sleep 0.2; done"
  wait "$1"
  status=$?
}

# expect_error_line ERRORS TEXT
# Ends the test unless the program's standard error holds TEXT.
expect_error_line() {
  grep -q "$2" "$1" || { echo "unexpected standard error:"; cat "$1"; exit 1; }
  rm -f "$1"
}
