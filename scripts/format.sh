#!/usr/bin/env bash
# The C and C++ sources the repository tracks, laid out by .clang-format.
# Usage: scripts/format.sh          rewrites every file in place
#        scripts/format.sh --check  changes nothing; fails and names each
#                                   file whose layout differs
set -euo pipefail
cd "$(dirname "$0")/.."
# One version for every machine: layouts differ between releases.
format=$(command -v clang-format-16) || { echo "format: clang-format-16 is not installed" >&2; exit 1; }
mapfile -d '' files < <(git ls-files -z -- '*.c' '*.h' '*.cpp' '*.hpp')
if [ "${1:-}" = "--check" ]; then
  if "$format" --dry-run --Werror "${files[@]}" 2>/dev/null; then
    echo "format: ${#files[@]} files laid out as .clang-format says"
    exit 0
  fi
  echo "format: these files differ from .clang-format's layout (scripts/format.sh rewrites them):" >&2
  "$format" --dry-run "${files[@]}" 2>&1 | grep ': warning:' | cut -d: -f1 | sort -u >&2
  exit 1
fi
"$format" -i "${files[@]}"
