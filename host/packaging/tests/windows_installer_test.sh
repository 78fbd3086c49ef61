#!/usr/bin/env bash
# The Windows installer under Wine, silently (/S), in a prefix of its own: it installs the
# program and the WebView2 loader under %LOCALAPPDATA%\Programs\<product>, a Start menu entry
# that starts it and an entry among the installed programs of the user; the uninstaller it leaves
# takes all of that away. The portable zip holds the same two files in one folder.
#   windows_installer_test.sh <wine-run> <prefix> <installer> <zip> <program> <product> <identifier>
set -euo pipefail
wine_run=$1 prefix=$2 installer=$3 zip=$4 program=$5 product=$6 identifier=$7
fail() { echo "FAIL: $*" >&2; exit 1; }
# A fresh prefix: nothing of an earlier run is found installed.
if [ -d "$prefix" ]; then
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
fi
win() { "$wine_run" "$prefix" "$@"; }
# A Windows folder of the prefix's user (%NAME%) as a path here.
folder() {
  local windows
  windows=$(win cmd /c "echo %$1%" | tr -d '\r')
  WINEPREFIX=$prefix winepath -u "$windows" 2>/dev/null
}
uninstall_key="HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$identifier"

win "$installer" /S || fail "the installer ended with status $?"
programs=$(folder LOCALAPPDATA)/Programs/$product
start_menu=$(folder APPDATA)/Microsoft/Windows/Start\ Menu/Programs
for file in orvella-drive.exe WebView2Loader.dll uninstall.exe; do
  [ -f "$programs/$file" ] || fail "no $file in $programs: $(ls -A "$programs" 2>&1)"
done
cmp -s "$programs/orvella-drive.exe" "$program" ||
  fail "the installed program is not the one built"
shortcut="$start_menu/$product.lnk"
[ -f "$shortcut" ] || fail "no Start menu entry $shortcut: $(ls -A "$start_menu" 2>&1)"
# A shell link keeps its target's path in UTF-16 or in the ANSI code page; either names it.
LC_ALL=C grep -aq 'orvella-drive\.exe' "$shortcut" ||
  iconv -f UTF-16LE -t UTF-8 "$shortcut" 2>/dev/null | LC_ALL=C grep -aq 'orvella-drive\.exe' ||
  fail "the Start menu entry does not start orvella-drive.exe"
entry=$(win reg query "$uninstall_key" | tr -d '\r')
for value in "DisplayName.*$product" "DisplayVersion" "UninstallString.*uninstall\.exe"; do
  grep -q "$value" <<<"$entry" || fail "the uninstall entry has no $value: $entry"
done
echo "installed: ${programs#"$prefix"/}, its Start menu entry and its uninstall entry"

# The uninstaller copies itself away and returns at once; its copy removes the program: wait
# for that to happen.
win "$programs/uninstall.exe" /S || fail "the uninstaller ended with status $?"
for ((waited = 0; waited < 60; waited++)); do
  [ -e "$programs" ] || [ -e "$shortcut" ] || break
  sleep 1
done
[ ! -e "$programs" ] || fail "the uninstaller left $programs: $(ls -A "$programs")"
[ ! -e "$shortcut" ] || fail "the uninstaller left the Start menu entry"
if win reg query "$uninstall_key" >/dev/null 2>&1; then fail "the uninstaller left $uninstall_key"; fi
echo "uninstalled: the folder, the Start menu entry and the uninstall entry are gone"

listing=$(cmake -E tar tf "$zip" | sort | tr '\n' ' ')
[ "$listing" = "$product/ $product/WebView2Loader.dll $product/orvella-drive.exe " ] ||
  [ "$listing" = "$product/WebView2Loader.dll $product/orvella-drive.exe " ] ||
  fail "the portable zip holds: $listing"
echo "portable zip: $listing"
WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
