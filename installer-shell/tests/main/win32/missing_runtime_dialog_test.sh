#!/bin/sh
# The Windows program under Wine on a (virtual) X display, without a
# WebView2 runtime: a window titled "Ошибка установщика" appears, the main window does
# not; dismissed with Enter, the program ends with a failure status.
# Leaves a screenshot of the dialog beside the program.
program_dir="$1"
. "$(dirname "$0")/dialog_steps.sh"
need_display

cd "$program_dir" || exit 1
errors=$(mktemp)
wine lumetra-installer.exe --assets . 2>"$errors" &
dismiss_error_dialog $! "$errors" "$program_dir/missing-runtime-dialog.png"
[ "$status" -ne 0 ] || { echo "expected a failure status, got 0"; exit 1; }
expect_error_line "$errors" "Не удалось открыть установщик: среда выполнения WebView2 не найдена"
echo "missing-runtime dialog: shown, dismissed, status $status"
