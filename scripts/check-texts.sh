#!/bin/sh
# Fails when a text of the shell, the file engine, the page or the files shipped with them
# writes "ё" or "Ё": every text is written with "е", as in «еще», «ее»,
# «учетная запись», so the page speaks with one voice. A file that handles
# the letter itself (a code page's table) is left out by name.
# Usage: check-texts.sh [repository root]
root=${1:-"$(dirname "$0")/.."}
cd "$root" || exit 2
found=$(grep -rnI '[ёЁ]' installer-shell/src installer-shell/file-engine web/src installer-shell/windows-package/files \
  installer-shell/linux-package samples/package.schema.json |
  grep -v '^installer-shell/src/discovery/shell_link\.cpp:')
if [ -n "$found" ]; then
  echo "texts: write \"е\" for \"ё\" in these lines:"
  echo "$found"
  exit 1
fi
echo "texts: every text of the shell and the page writes \"е\" for \"ё\""
