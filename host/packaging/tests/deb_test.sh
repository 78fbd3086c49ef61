#!/usr/bin/env bash
# Makes the Debian package with CPack and checks it: its contents are the install tree under
# /usr and nothing else, its control data names it and its version, and its dependencies
# cover the package of every library the program links, GTK 3 and WebKitGTK 4.1 among them.
#   deb_test.sh <build folder> <list of installed files>
set -euo pipefail
build=$1 expected=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$out/cpack.log")"
arch=$(dpkg --print-architecture)
deb=$out/orvella-drive_1.0.0_$arch.deb
[ -f "$deb" ] || fail "no $(basename "$deb") among: $(ls "$out")"

diff -u <(sed 's|^|usr/|' "$expected") \
  <(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||' | LC_ALL=C sort) ||
  fail "the package's files differ from the install tree (- listed, + packaged)"

control() { dpkg-deb --field "$deb" "$1"; }
expect() { [ "$(control "$1")" = "$2" ] || fail "$1 is '$(control "$1")', expected '$2'"; }
expect Package orvella-drive
expect Version 1.0.0
expect Architecture "$arch"
expect Section net
[ -n "$(control Maintainer)" ] || fail "no Maintainer"
[ "$(control Description | sed -n 1p)" = "Orvella Drive Desktop Client" ] ||
  fail "Description starts '$(control Description | sed -n 1p)'"

# The names in Depends, without versions or alternatives' separators.
depends=$(control Depends | sed 's/[,|]/\n/g' | sed 's/(.*)//; s/ //g' | grep -v '^$' | sort -u)
for package in libgtk-3-0 libwebkit2gtk-4.1-0; do
  grep -qx "$package" <<<"$depends" || fail "Depends lacks $package: $(control Depends)"
done
# Every library that the packaged program names must come with a declared package.
dpkg-deb --extract "$deb" "$out/root"
program=$out/root/usr/bin/orvella-drive
for soname in $(objdump -p "$program" | awk '$1 == "NEEDED" {print $2}'); do
  path=$(ldconfig -p | awk -v so="$soname" '$1 == so && !found {print $NF; found = 1}')
  [ -n "$path" ] || fail "$soname is not installed here"
  owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(realpath "$path")" 2>/dev/null) ||
    fail "no package owns $path"
  owner=${owner%%:*}
  grep -qx "$owner" <<<"$depends" || fail "$soname comes from $owner, which Depends lacks"
done
echo "package: $(basename "$deb"), $(wc -l <"$expected") files; Depends: $(control Depends)"
