#!/usr/bin/env bash
# A release build refuses settings that would send the token or the user over plain HTTP: every
# address of release_addresses.json, as the service and as the download page, is allowed or
# refused by the check as listed, a refusal names the key, a release configure run makes the
# check and a development one does not.
#
#   release_settings.sh <repository root> <scratch folder>
set -euo pipefail
root=$1 scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch"
check=$root/host/cmake/check_release_settings.cmake
key=$(node -p 'require(process.argv[1]).updatePublicKey' "$root/settings.json")

fail() { echo "FAIL: $*" >&2; exit 1; }
# settings <file> <serviceOrigin> <downloadPageUrl>
settings() {
  cat >"$1" <<JSON
{"serviceOrigin": "$2", "storageOriginPattern": "https://*.storage.orvella.invalid",
 "downloadPageUrl": "$3", "updatePublicKey": "$key"}
JSON
}

safe=https://orvella.invalid/drive/download
while IFS=$'\t' read -r verdict address; do
  for name in serviceOrigin downloadPageUrl; do
    if [ "$name" = serviceOrigin ]; then
      settings "$scratch/case.json" "$address" "$safe"
    else
      settings "$scratch/case.json" "$safe" "$address"
    fi
    if cmake -DSETTINGS="$scratch/case.json" -P "$check" >"$scratch/case.log" 2>&1; then
      got=allowed
    else
      got=refused
    fi
    [ "$got" = "$verdict" ] || fail "$name $address: $got, expected $verdict: $(cat "$scratch/case.log")"
    if [ "$got" = refused ]; then
      grep -qF "\"$name\": $address" "$scratch/case.log" ||
        fail "the refusal of $address does not name $name: $(cat "$scratch/case.log")"
    fi
  done
done < <(node -e '
  const cases = require(process.argv[1]);
  for (const verdict of ["allowed", "refused"]) {
    for (const address of cases[verdict]) console.log(verdict + "\t" + address);
  }' "$root/host/tests/build_checks/release_addresses.json")

settings "$scratch/plain.json" http://drive.orvella.invalid "$safe"
if ORVELLA_SETTINGS=$scratch/plain.json cmake -S "$root/host" -B "$scratch/release" \
  -DCMAKE_BUILD_TYPE=Release -DORVELLA_TESTS=OFF >"$scratch/release.log" 2>&1; then
  fail "a release build was configured with plain HTTP settings"
fi
grep -qF '"serviceOrigin": http://drive.orvella.invalid' "$scratch/release.log" ||
  fail "the release configure run does not name the key: $(cat "$scratch/release.log")"

# A development build may talk to a service elsewhere over plain HTTP.
mkdir -p "$scratch/dist"
echo '<!doctype html>' >"$scratch/dist/index.html"
ORVELLA_SETTINGS=$scratch/plain.json cmake -S "$root/host" -B "$scratch/debug" \
  -DCMAKE_BUILD_TYPE=Debug -DORVELLA_TESTS=OFF -DORVELLA_PAGE_DIST="$scratch/dist" \
  >"$scratch/debug.log" 2>&1 || fail "a development build was refused: $(cat "$scratch/debug.log")"
echo "release settings: passed"
