#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what lands there: exactly the listed files,
# a desktop entry and AppStream metadata that their validators accept without a remark, and an
# entry that names the installed program, its icon and the window class the program sets.
#   install_test.sh <build folder> <list of installed files>
set -euo pipefail
build=$1 expected=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
diff -u "$expected" <(cd "$prefix" && find . -not -type d | sed 's|^\./||' | LC_ALL=C sort) ||
  fail "the install tree differs from the list (- listed, + installed)"

desktop=$prefix/share/applications/it.orvella.drive.desktop
metainfo=$prefix/share/metainfo/it.orvella.drive.metainfo.xml
remarks=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $remarks"
[ -z "$remarks" ] || fail "desktop-file-validate: $remarks"
# appstreamcli succeeds with remarks below the level of a warning; none is wanted either.
remarks=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) ||
  fail "appstreamcli validate: $remarks"
! grep -E '^[EWIP]:' <<<"$remarks" || fail "appstreamcli validate made remarks"

field() { sed -n "s/^$1=//p" "$desktop"; }
expect() { [ "$(field "$1")" = "$2" ] || fail "$1 is '$(field "$1")', expected '$2'"; }
expect Name "Orvella Drive"
expect Exec orvella-drive
expect Icon it.orvella.drive
expect StartupWMClass it.orvella.drive
expect Categories "Network;FileTransfer;"
# The texts shown in application menus are Italian.
expect GenericName "Archivio nel cloud"
[ -x "$prefix/bin/$(field Exec)" ] || fail "Exec names no installed program"
for dir in "$prefix"/share/icons/hicolor/*/apps; do
  compgen -G "$dir/$(field Icon)*" >/dev/null || fail "no icon named $(field Icon) in $dir"
done

# The metadata names the entry and the program it installs with it.
grep -q '<launchable type="desktop-id">it.orvella.drive.desktop</launchable>' "$metainfo" ||
  fail "the metadata does not launch the desktop entry"
grep -q '<binary>orvella-drive</binary>' "$metainfo" || fail "the metadata names no program"
grep -q '<release version="1.0.0"' "$metainfo" || fail "the metadata has no release 1.0.0"
echo "install tree: $(wc -l <"$expected") files as listed; entry and metadata valid"
