#!/usr/bin/env bash
# A release build's settings stick: a host build configured with a settings file keeps it when a
# page rebuild sets off a configure run without the environment, embeds the file's new values
# after it changes, and refuses a page that was built with other settings.
#
#   settings_stick.sh <repository root> <scratch folder>
set -euo pipefail
root=$1 scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch"
release=$scratch/release.json
build=$scratch/build
key=$(node -p 'require(process.argv[1]).updatePublicKey' "$root/settings.json")

fail() { echo "FAIL: $*" >&2; exit 1; }
release_settings() {
  cat >"$release" <<JSON
{"serviceOrigin": "$1", "storageOriginPattern": "https://*.storage.orvella.invalid",
 "downloadPageUrl": "https://orvella.invalid/drive/download", "updatePublicKey": "$key"}
JSON
}
build_page() { (cd "$root" && npx vite build --outDir "$scratch/dist" --emptyOutDir --logLevel error); }
build_host() { env -u ORVELLA_SETTINGS cmake --build "$build" --target orvella_assets >"$scratch/build.log" 2>&1; }
embedded_origin() { sed -n 's/.*kServiceOrigin = R"orvella(\(.*\))orvella".*/\1/p' "$build/src/config/generated/config/settings.h"; }

release_settings https://drive.orvella.invalid
ORVELLA_SETTINGS=$release build_page
ORVELLA_SETTINGS=$release cmake -S "$root/host" -B "$build" -DORVELLA_TESTS=OFF \
  -DORVELLA_PAGE_DIST="$scratch/dist" >"$scratch/configure.log"
grep -qx -- "-- Settings: $release" "$scratch/configure.log" || fail "configure did not name $release"
build_host || fail "the first build failed: $(cat "$scratch/build.log")"
[ "$(embedded_origin)" = https://drive.orvella.invalid ] || fail "embedded $(embedded_origin)"

# The page changes with the settings, so its script gets a new name and the build configures
# again, this time without ORVELLA_SETTINGS in its environment.
release_settings https://files.orvella.invalid
ORVELLA_SETTINGS=$release build_page
build_host || fail "the build after the page rebuild failed: $(cat "$scratch/build.log")"
grep -q "Settings: $release" "$scratch/build.log" || fail "the new configure run forgot $release"
[ "$(embedded_origin)" = https://files.orvella.invalid ] || fail "embedded $(embedded_origin)"

# A page built with the default settings does not go into this host.
(unset ORVELLA_SETTINGS; build_page)
if build_host; then fail "a page built with other settings was packed"; fi
grep -q "serviceOrigin: the page has http://127.0.0.1:8787, the host https://files.orvella.invalid" \
  "$scratch/build.log" || fail "the refusal does not name the difference: $(cat "$scratch/build.log")"
echo "settings stick: passed"
