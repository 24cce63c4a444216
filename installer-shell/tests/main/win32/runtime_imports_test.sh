#!/bin/sh
# The Windows program is linked with the static C++ runtime: it imports no
# DLL of the compiler's (libstdc++, libgcc, winpthread). Nor does it import
# WebView2Loader.dll, which it loads itself from its own folder.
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
printf 'imports: %s\n' "$(printf '%s\n' "$imports" | tr '\n' ' ')"
