#!/bin/sh
# The Windows program is linked with the static C++ runtime: it imports no
# DLL of the compiler's (libstdc++, libgcc, winpthread). Nor does it import
# WebView2Loader.dll, which it loads itself from its own folder. It starts
# on Windows 10 version 1607, the oldest it names: no function of a later
# Windows is imported (an import missing from the system ends the program
# before its first dialog).
program="$1"
imports=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p')
[ -n "$imports" ] || { echo "no imports read from $program"; exit 1; }
if printf '%s\n' "$imports" | grep -iE '^(libstdc\+\+|libgcc|libwinpthread)'; then
  echo "the program needs a DLL of the compiler's runtime"
  exit 1
fi
if printf '%s\n' "$imports" | grep -i '^WebView2Loader'; then
  echo "the program imports the WebView2 loader instead of loading it from its folder"
  exit 1
fi
functions=$(x86_64-w64-mingw32-objdump -p "$program" | awk '/DLL Name:/ {in_table = 1; next} in_table && NF >= 3 && $1 ~ /^[0-9a-f]+$/ {print $3}')
[ -n "$functions" ] || { echo "no imported functions read from $program"; exit 1; }
if printf '%s\n' "$functions" | grep -xE 'SetProcessDpiAwarenessContext|SetThreadDpiHostingBehavior|GetDpiFromDpiAwarenessContext|GetSystemDpiForProcess'; then
  echo "the program imports a function Windows 10 1607 lacks"
  exit 1
fi
# Bound before the program's first instruction, so before it narrows the
# library search: only kernel32, msvcrt and advapi32 (whose own imports are
# known system libraries); every other system library is delay-loaded.
if printf '%s\n' "$imports" | grep -viE '^(kernel32|msvcrt|advapi32)\.dll$'; then
  echo "the program binds a library at load time that would be looked for in its own folder first"
  exit 1
fi
printf 'imports: %s\n' "$(printf '%s\n' "$imports" | tr '\n' ' ')"
