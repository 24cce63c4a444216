#!/bin/sh
# Fails when a file of the shell includes a floor above its own, a
# backend folder's header from outside that folder, or, outside the backend
# folders, a system header (anything but the C++ library's own headers and
# the JSON, Brotli and YAML libraries' ones, and in the platform floor
# SQLite's, a library that is the same on both systems). The floors, lowest
# first (docs/architecture.md, "The floors and their rules"):
#   text < platform < kernel < engine < discovery < launch < main
# Usage: check-floors.sh [installer-shell/src]
src=${1:-"$(dirname "$0")/../installer-shell/src"}
cd "$src" || exit 2

rank() {
  case "$1" in
    text) echo 0 ;;
    platform) echo 1 ;;
    kernel) echo 2 ;;
    engine) echo 3 ;;
    discovery) echo 4 ;;
    launch) echo 5 ;;
    main) echo 6 ;;
    *) echo "" ;;
  esac
}

status=0
for file in $(find . -name '*.h' -o -name '*.cpp' | sed 's#^\./##' | sort); do
  own=${file%%/*}
  own_rank=$(rank "$own")
  if [ -z "$own_rank" ]; then
    echo "$file: in no floor (folders: text platform kernel engine discovery launch main)"
    status=1
    continue
  fi
  case "$file" in
    platform/linux/* | platform/win32/*) ;;
    *)
      for system in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*<\([^>]*\)>.*/\1/p' "$file"); do
        case "$system" in
          nlohmann/json.hpp | brotli/decode.h | yaml-cpp/yaml.h) ;;
          sqlite3.h) [ "$own" = platform ] || { echo "$file: includes <sqlite3.h> outside the platform floor"; status=1; } ;;
          */* | *.*) echo "$file: includes the system header <$system> outside platform/linux/ and platform/win32/"; status=1 ;;
        esac
      done
      ;;
  esac
  for included in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file"); do
    floor=${included%%/*}
    [ "$floor" = "$included" ] && continue  # a file beside the includer
    floor_rank=$(rank "$floor")
    if [ -z "$floor_rank" ]; then
      echo "$file: includes \"$included\", which is in no floor"
      status=1
    elif [ "$floor_rank" -gt "$own_rank" ]; then
      echo "$file: includes \"$included\" from the higher floor $floor"
      status=1
    fi
    case "$included" in
      platform/linux/* | platform/win32/*)
        backend=$(echo "$included" | cut -d/ -f1-2)
        case "$file" in
          "$backend"/*) ;;
          *) echo "$file: includes \"$included\" from outside $backend/"; status=1 ;;
        esac
        ;;
    esac
  done
done
[ "$status" -eq 0 ] && echo "floors: every include points to its own floor or one below; system headers only in the backends"
exit $status
