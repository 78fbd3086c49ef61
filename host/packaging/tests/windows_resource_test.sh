#!/usr/bin/env bash
# Compiles the generated Windows resource script with mingw-w64's windres, as the Windows build
# will, and reads the compiled resources back: the version resource with its fixed versions and
# its five strings (no copyright), the application icon group 32512 with the 16, 24, 32, 48
# and 256 px images of 32 bits, and the program's manifest (per-monitor DPI awareness, version 2,
# and the common controls 6) under the id Windows reads.
#   windows_resource_test.sh <windres> <resource script>
set -euo pipefail
windres=$1 script=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$windres" ] || fail "no windres (Debian package binutils-mingw-w64-x86-64)"

# The resource script has no #include, so the build machine's own preprocessor serves.
compile() { "$windres" --preprocessor=cpp --preprocessor-arg=-DRC_INVOKED -i "$script" "$@"; }
compile -O coff -o "$out/resources.o" || fail "windres could not compile $script"
sections=$(objdump -h "$out/resources.o")
grep -q '\.rsrc' <<<"$sections" || fail "the object has no resource section"
compile -O res -o "$out/resources.res"
"$windres" -i "$out/resources.res" -O rc -o "$out/back.rc"

diff -u - <(sed -n '/^1 VERSIONINFO/,/^END/p' "$out/back.rc") <<'RC' || fail "version resource"
1 VERSIONINFO
 FILEVERSION 1, 0, 0, 0
 PRODUCTVERSION 1, 0, 0, 0
 FILEFLAGSMASK 0x3f
 FILEOS 0x40004
 FILETYPE 0x1
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "041004B0"
    BEGIN
      VALUE "CompanyName", "orvella"
      VALUE "FileDescription", "Orvella Drive"
      VALUE "FileVersion", "1.0.0"
      VALUE "ProductName", "Orvella Drive"
      VALUE "ProductVersion", "1.0.0"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x410, 1200
  END
END
RC

# The group's entries: width and height as octal bytes (0 for 256), planes, bits.
entries=$(sed -n '/^32512 14 /,/^END/p' "$out/back.rc" |
  sed -n 's/^ *"\\\([0-7]*\)\\\([0-7]*\)\\000\\000", 1, \([0-9]*\),.*/\1 \2 \3/p')
[ "$entries" = "$(printf '%s\n' '020 020 32' '030 030 32' '040 040 32' '060 060 32' '000 000 32')" ] ||
  fail "icon group 32512 holds: $(sed -n '/^32512 14 /,/^END/p' "$out/back.rc")"
groups=$(grep ' 14 /\* RT_GROUP_ICON' "$out/back.rc" | cut -d' ' -f1)
[ "$groups" = 32512 ] || fail "icon groups: $groups, expected 32512 alone"
manifests=$(grep ' 24 /\* RT_MANIFEST' "$out/back.rc" | cut -d' ' -f1)
[ "$manifests" = 1 ] || fail "manifests: ${manifests:-none}, expected 1 alone"
for text in '<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2' \
  'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' 'version="1.0.0.0"'; do
  grep -aqF "$text" "$out/resources.res" || fail "the manifest has no $text"
done
echo "windows resources: version 1.0.0.0 with its five strings, icon group 32512 of 5 images," \
  "the manifest"
