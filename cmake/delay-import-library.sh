#!/bin/sh
# A delay-import library for a system import library: the same functions,
# bound on their first call (by mingw-w64's __delayLoadHelper2, which loads
# the library by name through the process's default search) instead of by
# the loader before the program's first instruction.
# $1 nm, $2 dlltool, $3 the import library, $4 the delay-import library.
set -eu
nm=$1 dlltool=$2 import_library=$3 output=$4
dll=$("$dlltool" --identify "$import_library" | head -n 1)
[ -n "$dll" ] || { echo "no DLL named by $import_library" >&2; exit 1; }
definitions="$output.def"
{
  echo "LIBRARY \"$dll\""
  echo "EXPORTS"
  "$nm" -g --defined-only "$import_library" | sed -n 's/^[0-9a-fA-F]* I __imp_\(.*\)$/\1/p' | sort -u
} >"$definitions"
"$dlltool" --input-def "$definitions" --dllname "$dll" --output-delaylib "$output"
