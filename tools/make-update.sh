#!/usr/bin/env bash
# Builds Zorvik Call as version VERSION and offers it as an update on the development backend (the
# build writes VERSION into the program's version note; the installed program refuses a package
# whose program does not carry the version the manifest offers):
#   .dev/updates/zorvik-call-VERSION-linux-x86_64.tar.gz   gzip'd ustar archive, one member "zorvik-call"
#   .dev/updates/latest.json                               the manifest, with the package's minisign signature
# signed with the development key of scripts/make-update-key.sh. The program built by scripts/run.sh
# (version 0.1.0, the same key) then finds VERSION at its next start, installs it over itself and
# restarts as VERSION. Remove .dev/updates/latest.json to stop offering it; scripts/run.sh does not
# rebuild an installed update away (its output is newer than the sources): touch a source or remove
# build/shell/zorvik-call to go back to 0.1.0.
#
# Usage: tools/make-update.sh VERSION        (major.minor.patch, newer than the running program's)
# Environment, defaults as scripts/run.sh builds:
#   ZC_DEV_BACKEND_ORIGIN  https://localhost:47830   backend the program talks to (and the package address)
#   ZC_LOOPBACK_PORT       47821
#   ZC_UPDATE_BUILD_DIR    build-update              build directory of the newer version
#   ZC_DEV_UPDATES_DIR     .dev/updates              what the development backend serves under /updates/
set -euo pipefail

version="${1:-}"
if ! [[ "$version" =~ ^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)$ ]]; then
    echo "usage: tools/make-update.sh VERSION   (major.minor.patch, e.g. 0.2.0)" >&2
    exit 2
fi
[ "$(uname -m)" = x86_64 ] || { echo "make-update: only linux-x86_64 packages are made" >&2; exit 1; }

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
origin="${ZC_DEV_BACKEND_ORIGIN:-https://localhost:47830}"
port="${ZC_LOOPBACK_PORT:-47821}"
build="${ZC_UPDATE_BUILD_DIR:-$repo_root/build-update}"
updates="${ZC_DEV_UPDATES_DIR:-$repo_root/.dev/updates}"
key_dir="${ZC_UPDATE_KEY_DIR:-$repo_root/.dev/update-key}"
platform="linux-x86_64"
name="zorvik-call-$version-$platform.tar.gz"

bash "$repo_root/scripts/make-dev-certs.sh" >/dev/null
pubkey="$(ZC_UPDATE_KEY_DIR="$key_dir" bash "$repo_root/scripts/make-update-key.sh")"
web=OFF
[ -f "$repo_root/ui/index.html" ] || web=ON

cmake -S "$repo_root" -B "$build" -G Ninja \
    -DZC_VERSION="$version" \
    -DZC_LOOPBACK_PORT="$port" \
    -DZC_BACKEND_ORIGIN="$origin" \
    -DZC_TRUSTED_ROOTS="$repo_root/.dev/certs/ca.pem" \
    -DZC_UPDATE_PUBKEY="$pubkey" \
    -DZC_BUILD_TESTS=OFF -DZC_BUILD_WEB="$web" >/dev/null
cmake --build "$build" --target zorvik-call  # CMAKE_BUILD_PARALLEL_LEVEL sets the jobs

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
install -m 755 "$build/shell/zorvik-call" "$stage/zorvik-call"
tar --format=ustar --owner=0 --group=0 --numeric-owner -czf "$stage/$name" -C "$stage" zorvik-call
minisign -S -s "$key_dir/minisign.key" -m "$stage/$name" -x "$stage/$name.minisig" \
    -t "zorvik-call $version $platform" </dev/null >/dev/null

python3 - "$stage/latest.json" "$version" "$platform" "$origin/updates/files/$name" "$(base64 -w0 "$stage/$name.minisig")" <<'PY'
import datetime, json, sys
out, version, platform, url, signature = sys.argv[1:]
manifest = {
    "version": version,
    "notes": f"Zorvik Call {version} (development build)",
    "pub_date": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ"),
    "platforms": {platform: {"url": url, "signature": signature}},
}
with open(out, "w", encoding="utf-8") as f:
    json.dump(manifest, f, ensure_ascii=False, indent=2)
    f.write("\n")
PY

mkdir -p "$updates"
mv "$stage/$name" "$updates/$name"
mv "$stage/$name.minisig" "$updates/$name.minisig"
mv "$stage/latest.json" "$updates/latest.json"  # last: the manifest never names a package not yet there
echo "make-update: $updates/latest.json offers $version ($updates/$name)"
