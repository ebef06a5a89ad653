#!/usr/bin/env bash
# Makes the development key pair that signs update packages, with Debian's minisign and no password:
#   .dev/update-key/minisign.key   secret key (development only; never for real releases)
#   .dev/update-key/minisign.pub   public key
# (or in $ZC_UPDATE_KEY_DIR). Idempotent: an existing pair is kept. Prints one line on standard output,
# the base64 of the public-key file: the value for -DZC_UPDATE_PUBKEY.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="${ZC_UPDATE_KEY_DIR:-$repo_root/.dev/update-key}"

command -v minisign >/dev/null || { echo "make-update-key: minisign is missing (apt-get install minisign)" >&2; exit 1; }

mkdir -p "$dir"
chmod 700 "$dir"
# Several builds may start at once; one makes the pair, the others wait and reuse it.
exec 9>"$dir/.lock"
flock 9
umask 077

if [ ! -s "$dir/minisign.key" ]; then
    rm -f "$dir/minisign.pub"
    minisign -G -W -p "$dir/minisign.pub" -s "$dir/minisign.key" </dev/null >/dev/null
    echo "make-update-key: made a new update key pair in $dir" >&2
elif [ ! -s "$dir/minisign.pub" ]; then
    minisign -R -s "$dir/minisign.key" -p "$dir/minisign.pub" </dev/null >/dev/null
fi
chmod 644 "$dir/minisign.pub"

base64 -w0 "$dir/minisign.pub"
echo
