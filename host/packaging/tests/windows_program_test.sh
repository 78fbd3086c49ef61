#!/usr/bin/env bash
# The Windows program as it ships: a GUI-subsystem executable for x64 whose DLLs are all
# Windows' own (C++ runtime, threads and the portable libraries linked in; WebView2Loader.dll
# is loaded at run time, not imported), carrying its version, icon and manifest.
#   windows_program_test.sh <program.exe> <folder of Windows' own DLLs (Wine's)>
set -euo pipefail
program=$1 system=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
headers=$(x86_64-w64-mingw32-objdump -p "$program")
grep -Eq '^Subsystem[[:space:]]+0+2[[:space:]]' <<<"$headers" ||
  fail "not a GUI program: $(grep '^Subsystem' <<<"$headers")"
grep -q 'file format pei-x86-64' <<<"$headers" || fail "not an x64 executable"
mapfile -t dlls < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | sort -fu)
((${#dlls[@]})) || fail "no imported DLL found"
for dll in "${dlls[@]}"; do
  [ -f "$system/${dll,,}" ] || fail "$dll is not one of Windows' own DLLs"
done
resources=$(x86_64-w64-mingw32-windres -i "$program" -O rc)
for resource in '1 VERSIONINFO' '32512 14 /\* RT_GROUP_ICON' '1 24 /\* RT_MANIFEST'; do
  grep -q "^$resource" <<<"$resources" || fail "no resource $resource"
done
echo "windows program: GUI, x64, imports only ${dlls[*]}; version, icon and manifest"
