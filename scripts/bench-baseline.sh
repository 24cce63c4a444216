#!/usr/bin/env bash
# The job, discovery and key-value benchmarks of this tree against those of
# a baseline commit, in one run: both are built (the baseline in a detached
# work tree under build/baseline), then run in turns, and each benchmark's
# median is printed with its ratio to the baseline and the speed-up (how
# many times faster this tree is).
# The key-value benchmark reads the real store files from
# $INSTALLER_REAL_STORE_FILES (default: ../shared/fixtures/real-store-files
# beside the repository), both sides the same files.
# Usage: scripts/bench-baseline.sh [baseline commit, default: the tree before
#        the key-value reader's per-file work] [rounds, default 3]
set -euo pipefail
cd "$(dirname "$0")/.."
baseline=${1:-8c8ab21}
rounds=${2:-3}
root=$PWD
export INSTALLER_REAL_STORE_FILES=${INSTALLER_REAL_STORE_FILES:-$(realpath -m ../shared/fixtures/real-store-files)}
source_dir=build/baseline/src
build_dir=build/baseline/build

git worktree remove --force "$source_dir" 2>/dev/null || rm -rf "$source_dir"
git worktree prune
git worktree add --detach "$source_dir" "$baseline" >/dev/null
# A baseline older than the large progress log benchmark leaves that case
# out (its engine is the tests' kit's, which such a baseline lacks).
bench=installer-shell/bench
# The key-value benchmark calls only parse_key_values; a baseline older than
# it gets this tree's copy.
if [ ! -e "$source_dir/$bench/key_values_bench.cpp" ]; then
  cp "$bench/key_values_bench.cpp" "$source_dir/$bench/"
  sed -n '/^# The key-value reader on real store files/,/^$/p' "$bench/CMakeLists.txt" >>"$source_dir/$bench/CMakeLists.txt"
fi
targets=(engine_job_bench discovery_bench key_values_bench)
cmake --no-warn-unused-cli -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINSTALLER_BUILD_SHELL=OFF \
  -DINSTALLER_BUILD_TESTS=OFF >/dev/null
cmake --build "$build_dir" -j2 --target "${targets[@]}" >/dev/null
cmake --build --preset linux -j2 --target "${targets[@]}" >/dev/null
filters=(
  "engine_job_bench:BM_EngineExitToAnswer/100|BM_ProgressWriteToEvent/100"
  "key_values_bench:BM_ParseRealStoreFiles|BM_ParseGeneratedKeyValues|BM_ParseTestFixtures"
)
# Where the baseline's job calls differ from today's, the case is left out.
if cmake --build "$build_dir" -j2 --target progress_log_bench >/dev/null 2>&1 &&
  cmake --build --preset linux -j2 --target progress_log_bench >/dev/null; then
  filters+=("progress_log_bench:BM_LargeProgressLogExitToAnswer")
else
  echo "progress_log_bench does not build on the baseline: left out" >&2
fi

out=$(mktemp -d)
for round in $(seq 1 "$rounds"); do
  for entry in "${filters[@]}"; do
    program=${entry%%:*}
    filter=${entry#*:}
    for side in baseline current; do
      if [ $side = baseline ]; then dir=$build_dir; else dir=build/linux; fi
      "$dir/installer-shell/bench/$program" --benchmark_filter="$filter" --benchmark_format=json \
        >"$out/$side-$program-$round.json" 2>/dev/null
    done
  done
done

python3 - "$out" "$baseline" <<'PY'
import glob, json, os, statistics, sys
out, baseline = sys.argv[1], sys.argv[2]
runs = {}
for path in sorted(glob.glob(os.path.join(out, "*.json"))):
    side = os.path.basename(path).split("-")[0]
    for b in json.load(open(path))["benchmarks"]:
        if b.get("run_type") == "aggregate":
            continue
        value = b.get("bytes_per_second")
        unit = "MB/s"
        if value is None:
            value, unit = b["real_time"], b["time_unit"]
        else:
            value /= 1e6
        runs.setdefault(b["name"], {}).setdefault(side, []).append((value, unit))
        if "us_per_file" in b:
            runs.setdefault(b["name"] + " per file", {}).setdefault(side, []).append((b["us_per_file"], "us"))
        if "peak_rss_mb" in b:
            runs.setdefault(b["name"] + " peak memory", {}).setdefault(side, []).append((b["peak_rss_mb"], "MB"))
print(f"baseline {baseline} against this tree, median of the rounds")
print(f"{'benchmark':<56} {'baseline':>14} {'this tree':>14} {'ratio':>8} {'speed-up':>9}")
for name, sides in runs.items():
    if "baseline" not in sides or "current" not in sides:
        continue
    unit = sides["current"][0][1]
    base = statistics.median(v for v, _ in sides["baseline"])
    cur = statistics.median(v for v, _ in sides["current"])
    # Rates grow when faster, times and memory shrink.
    speed_up = cur / base if unit.endswith("/s") else base / cur
    print(f"{name:<56} {base:>10.2f} {unit:<4}{cur:>10.2f} {unit:<4}{cur / base:>7.2f}x {speed_up:>8.2f}x")
PY
rm -rf "$out"
git worktree remove --force "$source_dir"
