#!/bin/sh
# The Windows program alone in a folder (as Explorer runs it from inside a
# zip), started under Wine with the working folder the program's build
# folder, which does hold WebView2Loader.dll: the loader is looked for only
# beside the program, so a window titled "Ошибка установщика" appears and the main
# window does not; dismissed with Enter, the program ends with status 1 and
# the line says why. Leaves a screenshot of the dialog beside the program.
program_dir="$1"
. "$(dirname "$0")/dialog_steps.sh"
need_display
[ -f "$program_dir/WebView2Loader.dll" ] || { echo "no loader in $program_dir to be ignored"; exit 1; }

alone=$(mktemp -d)
trap 'rm -rf "$alone"' EXIT
cp "$program_dir/lumetra-installer.exe" "$alone/"
cd "$program_dir" || exit 1
errors=$(mktemp)
wine "$alone/lumetra-installer.exe" --assets . 2>"$errors" &
dismiss_error_dialog $! "$errors" "$program_dir/missing-loader-dialog.png"
[ "$status" -eq 1 ] || { echo "expected status 1, got $status"; exit 1; }
expect_error_line "$errors" "Не удалось открыть установщик: в папке программы нет файла WebView2Loader.dll"
echo "missing-loader dialog: shown, dismissed, status $status"
