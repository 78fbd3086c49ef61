#!/usr/bin/env bash
# The Windows installer under Wine, silently (/S), in a prefix of its own: it installs the
# program and the WebView2 loader under %LOCALAPPDATA%\Programs\<product>, a Start menu entry
# that starts it and an entry among the installed programs of the user; the uninstaller it leaves
# takes all of that away. Started by a user, it first says, in the program's words, where no
# WebView2 Runtime is recorded in the registry (per machine or per user), and goes straight to
# its first page where one is. The portable zip holds the same two files in one folder.
# Wine runs on an Xvfb of the test's own.
#   windows_installer_test.sh <wine-run> <prefix> <installer> <zip> <program> <product> <identifier>
set -euo pipefail
wine_run=$1 prefix=$2 installer=$3 zip=$4 program=$5 product=$6 identifier=$7
fail() { echo "FAIL: $*" >&2; exit 1; }
# A fresh prefix: nothing of an earlier run is found installed.
if [ -d "$prefix" ]; then
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
fi
work=$(mktemp -d)
Xvfb -displayfd 5 -screen 0 1024x700x24 -nolisten tcp 5>"$work/display" </dev/null >/dev/null 2>&1 &
xvfb=$!
trap 'WINEPREFIX=$prefix wineserver -k 2>/dev/null; kill "$xvfb"; rm -rf "$work"' EXIT
for ((waited = 0; waited < 100; waited++)); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
DISPLAY=:$(tr -d '\n' <"$work/display")
export DISPLAY
unset XAUTHORITY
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

# The runtime's check: the title of the installer's first window, a message box of its own
# caption or the folder page, for each state of the registry.
runtime_client='Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}'
caption="Installazione di $product"
first_window() {
  local started title="" waited
  "$wine_run" "$prefix" "$installer" </dev/null >/dev/null 2>&1 &
  started=$!
  for ((waited = 0; waited < 300; waited++)); do
    title=$(xdotool search --onlyvisible --name "^$caption" getwindowname 2>/dev/null | head -n 1) || true
    [ -z "$title" ] || break
    sleep 0.1
  done
  kill "$started"
  wait "$started" 2>/dev/null || true
  echo "$title"
}
while read -r key version expected; do
  if [ "$key" != - ]; then
    win reg add "$key\\$runtime_client" /v pv /t REG_SZ /d "$version" /f >/dev/null ||
      fail "could not record the runtime in $key"
  fi
  title=$(first_window)
  case $expected in
    message) [ "$title" = "$caption" ] || fail "runtime $key $version: the first window is '$title'" ;;
    folder) [[ $title == "$caption: "* ]] || fail "runtime $key $version: the first window is '$title'" ;;
  esac
  if [ "$key" != - ]; then win reg delete "$key\\$runtime_client" /f >/dev/null; fi
  echo "runtime ${key/-/nowhere} ${version/-/}: the $expected first"
done <<'CASES'
- - message
HKCU\Software 0.0.0.0 message
HKCU\Software 131.0.2903.70 folder
HKLM\Software\WOW6432Node 131.0.2903.70 folder
CASES
[ ! -e "$programs" ] || fail "an installer stopped at its first window installed something"

listing=$(cmake -E tar tf "$zip" | sort | tr '\n' ' ')
[ "$listing" = "$product/ $product/WebView2Loader.dll $product/orvella-drive.exe " ] ||
  [ "$listing" = "$product/WebView2Loader.dll $product/orvella-drive.exe " ] ||
  fail "the portable zip holds: $listing"
echo "portable zip: $listing"
