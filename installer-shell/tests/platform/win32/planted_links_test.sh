#!/bin/sh
# Plants links on the Unix side, where Wine cannot make them, and runs the
# tree walk's tests on them; then checks from this side that nothing the
# links point at was touched.
# Usage: planted_links_test.sh <platform_win32_test.exe>
test_program="$1"
work=$(mktemp -d "${TMPDIR:-/tmp}/planted-links-test-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/outside/inner" "$work/leftover/sub"
echo -n keep >"$work/outside/keep.txt"
echo -n keep >"$work/outside/inner/keep.txt"
echo -n x >"$work/leftover/file.txt"
echo -n x >"$work/leftover/sub/more.txt"
ln -s ../outside "$work/leftover/j"
ln -s ../outside/keep.txt "$work/leftover/f"
ln -s ../../outside "$work/leftover/sub/j"
ln -s outside "$work/link-in-place"
# A job folder whose result and progress files were made links.
mkdir "$work/job"
echo -n x >"$work/job/request.ini"
ln -s ../outside/keep.txt "$work/job/result.ini"
ln -s ../outside "$work/job/progress.log"
PLANTED_LINKS="Z:$work" wine "$test_program" --gtest_filter='PlantedLinks.*' || exit 1
[ "$(cat "$work/outside/keep.txt")" = keep ] && [ "$(cat "$work/outside/inner/keep.txt")" = keep ] ||
  { echo "a link was followed"; exit 1; }
[ -L "$work/link-in-place" ] || { echo "the link in the folder's place is gone"; exit 1; }
[ ! -e "$work/job/request.ini" ] || { echo "the job folder's own file stayed"; exit 1; }
