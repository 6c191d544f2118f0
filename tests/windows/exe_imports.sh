#!/usr/bin/env bash
# brantivo.exe has to run as the one file a user copies to a Windows machine:
# it may import only DLLs that every Windows installation has. A dependency or
# a compiler runtime linked as a DLL by mistake shows up here.
# Usage: exe_imports.sh EXE
set -euo pipefail

system_dlls=(advapi32.dll avrt.dll comdlg32.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll
  oleaut32.dll opengl32.dll shell32.dll user32.dll winmm.dll winspool.drv)

imports=$(x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')
echo "imports:" $imports
if [ -z "$imports" ]; then
  echo "FAILED: no imports found in $1"
  exit 1
fi
foreign=0
for dll in $imports; do
  if [[ " ${system_dlls[*]} " != *" $dll "* ]]; then
    echo "FAILED: $dll is not part of Windows"
    foreign=1
  fi
done
exit $foreign
