#!/bin/sh
# Fails when a store's row, defined in its file as `const Store& <name>()`,
# is not declared in discovery/store.h or not a row of store_table()
# (discovery/store_table.cpp), or when the table names a row no file
# defines: a store written and forgotten is never searched.
# Usage: check-store-table.sh [installer-shell/src]
src=${1:-"$(dirname "$0")/../installer-shell/src"}
cd "$src/discovery" || exit 2

defined=$(sed -n 's/^const Store& \([a-z0-9_]*\)() {.*/\1/p' ./*.cpp | sort)
listed=$(sed -n 's/^[[:space:]]*&\([a-z0-9_]*\)(),.*/\1/p' store_table.cpp | sort)
status=0
for name in $defined; do
  grep -q "^const Store& $name();" store.h || { echo "$name: defined but not declared in discovery/store.h"; status=1; }
  echo "$listed" | grep -qx "$name" || { echo "$name: defined but not a row of store_table()"; status=1; }
done
for name in $listed; do
  echo "$defined" | grep -qx "$name" || { echo "$name: a row of store_table() that no store file defines"; status=1; }
done
[ -n "$defined" ] || { echo "no store rows found"; status=1; }
[ "$status" -eq 0 ] && echo "store table: every store defined is declared and a row, and every row is defined"
exit $status
