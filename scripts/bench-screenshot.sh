#!/usr/bin/env bash
# Screenshot benchmark: the shell's screenshot run of the sample package
# against a bare WebKitGTK program that pictures a static copy of the same
# page (markup, style sheet, faces, pictures; no script). Both run on one
# private Xvfb, alternately, RUNS times each (default 5), each with a fresh
# web view data folder. Reports the median wall time of each and their
# ratio, the peak memory of each process tree (sampled sum of resident
# memory, and /usr/bin/time -v's largest single process), the stripped
# program sizes and the page's compressed weight.
# Needs the build of scripts/setup.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-5}
build=build/linux
shell="$build/installer-shell/lumetra-installer"
bare="$build/installer-shell/bench/bare_webkit_snapshot"
cmake --build --preset linux --target lumetra-installer bare_webkit_snapshot >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-screenshot-XXXXXX")
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

node scripts/bench/static-page.mjs "$work/static" >/dev/null
rm -f "$work"/static/assets/*.js

for n in $(seq 120 199); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  export DISPLAY=":$n"
  break
done
unset WAYLAND_DISPLAY
export NO_AT_BRIDGE=1 WEBKIT_DISABLE_COMPOSITING_MODE=1

package="$build/samples/package"
[ -d "$package" ] || package=samples/package
: >"$work/shell.jsonl"
: >"$work/bare.jsonl"
for i in $(seq "$runs"); do
  python3 scripts/bench/measure.py "$shell" --assets "$package" --screenshot "$work/shell.png" \
    --screenshot-profile "$work/profile-shell-$i" >>"$work/shell.jsonl"
  python3 scripts/bench/measure.py "$bare" "$work/static/installer.html" "$work/bare.png" \
    "$work/profile-bare-$i" >>"$work/bare.jsonl"
done

strip -o "$work/shell.stripped" "$shell"
strip -o "$work/bare.stripped" "$bare"

node - "$work" "$runs" <<'NODE'
const { readFileSync, statSync, readdirSync } = require('node:fs');
const { join } = require('node:path');
const { brotliCompressSync, gzipSync, constants } = require('node:zlib');
const [work, runs] = process.argv.slice(2);
const load = (name) => readFileSync(join(work, `${name}.jsonl`), 'utf8').trim().split('\n').map((line) => JSON.parse(line));
const median = (values) => { const s = [...values].sort((a, b) => a - b); const m = s.length >> 1; return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2; };
const summary = (rows) => ({
  wall: median(rows.map((r) => r.wall)),
  tree: median(rows.map((r) => r.tree_kib)) / 1024,
  largest: median(rows.map((r) => r.largest_kib)) / 1024,
  failed: rows.filter((r) => r.status !== 0).length,
});
const shell = summary(load('shell'));
const bare = summary(load('bare'));
const files = (dir) => readdirSync(dir, { recursive: true, withFileTypes: true }).filter((e) => e.isFile()).map((e) => join(e.parentPath ?? e.path, e.name));
const weight = (dir, keep = () => true) => {
  let raw = 0, br = 0, gz = 0;
  for (const file of files(dir).filter(keep)) {
    const bytes = readFileSync(file);
    raw += bytes.length;
    br += brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
    gz += gzipSync(bytes, { level: 9 }).length;
  }
  return { raw, br, gz };
};
const kib = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;
const notLicence = (file) => !file.endsWith('.txt');
const page = weight('web/installer-dist', notLicence);
const staticPage = weight(join(work, 'static'), notLicence);
const size = (file) => statSync(file).size;
const line = (label, a, b, unit, digits = 2) => console.log(`${label.padEnd(34)} ${a.toFixed(digits).padStart(9)} ${unit.padEnd(4)} ${b.toFixed(digits).padStart(9)} ${unit.padEnd(4)} ${(a / b).toFixed(2).padStart(6)}x`);
console.log(`Screenshot benchmark, median of ${runs} runs each (shell failures: ${shell.failed}, bare failures: ${bare.failed})`);
console.log(`${''.padEnd(34)} ${'shell'.padStart(14)} ${'bare WebKitGTK'.padStart(14)}  ratio`);
line('wall time', shell.wall, bare.wall, 's');
line('peak memory, whole process tree', shell.tree, bare.tree, 'MiB', 1);
line('peak memory, largest process', shell.largest, bare.largest, 'MiB', 1);
line('stripped program', size(join(work, 'shell.stripped')) / 1024, size(join(work, 'bare.stripped')) / 1024, 'KiB', 0);
console.log(`page weight (without licence texts): shell ${kib(page.raw)} raw, ${kib(page.br)} brotli, ${kib(page.gz)} gzip;` +
  ` static copy ${kib(staticPage.raw)} raw, ${kib(staticPage.br)} brotli, ${kib(staticPage.gz)} gzip`);
NODE
