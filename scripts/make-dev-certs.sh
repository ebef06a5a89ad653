#!/usr/bin/env bash
# Makes the development TLS material in .dev/certs (or $ZC_DEV_CERT_DIR):
#   ca.pem, ca-key.pem            a local certificate authority (10 years)
#   server.pem, server-key.pem    a server certificate for localhost and 127.0.0.1, signed by it
#   ca-bundle.pem                 Debian's system roots followed by ca.pem, for SSL_CERT_FILE
# Idempotent: existing material is kept while it is whole, matches and has 30 days or more left.
set -euo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="${ZC_DEV_CERT_DIR:-$repo_root/.dev/certs}"
system_roots="/etc/ssl/certs/ca-certificates.crt"
min_left=$((30 * 24 * 3600))

command -v openssl >/dev/null || { echo "make-dev-certs: openssl is missing (apt-get install openssl)" >&2; exit 1; }
[ -r "$system_roots" ] || { echo "make-dev-certs: $system_roots is missing (apt-get install ca-certificates)" >&2; exit 1; }

mkdir -p "$dir"
chmod 755 "$dir"
# Several test runs may start at once; one makes the files, the others wait and reuse them.
exec 9>"$dir/.lock"
flock 9

ca_usable() {
    [ -s "$dir/ca.pem" ] && [ -s "$dir/ca-key.pem" ] &&
        openssl x509 -in "$dir/ca.pem" -noout -checkend "$min_left" >/dev/null 2>&1 &&
        [ "$(openssl x509 -in "$dir/ca.pem" -noout -pubkey 2>/dev/null)" = \
          "$(openssl pkey -in "$dir/ca-key.pem" -pubout 2>/dev/null)" ]
}

server_usable() {
    [ -s "$dir/server.pem" ] && [ -s "$dir/server-key.pem" ] &&
        openssl x509 -in "$dir/server.pem" -noout -checkend "$min_left" >/dev/null 2>&1 &&
        openssl verify -CAfile "$dir/ca.pem" "$dir/server.pem" >/dev/null 2>&1 &&
        [ "$(openssl x509 -in "$dir/server.pem" -noout -pubkey 2>/dev/null)" = \
          "$(openssl pkey -in "$dir/server-key.pem" -pubout 2>/dev/null)" ]
}

tmp="$(mktemp -d "$dir/.tmp.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT
umask 077

made=0
if ! ca_usable; then
    openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$tmp/ca-key.pem" 2>/dev/null
    openssl req -x509 -new -key "$tmp/ca-key.pem" -sha256 -days 3650 \
        -subj "/O=Zorvik Call development/CN=Zorvik Call Dev CA" \
        -addext "basicConstraints=critical,CA:TRUE,pathlen:0" \
        -addext "keyUsage=critical,keyCertSign,cRLSign" \
        -addext "subjectKeyIdentifier=hash" \
        -out "$tmp/ca.pem"
    mv "$tmp/ca-key.pem" "$dir/ca-key.pem"
    mv "$tmp/ca.pem" "$dir/ca.pem"
    rm -f "$dir/server.pem" "$dir/server-key.pem"
    made=1
fi

if ! server_usable; then
    # 397 days: within what browsers accept for a server certificate; renewed here when it runs low.
    cat >"$tmp/server.ext" <<'EOF'
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost, IP:127.0.0.1
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
EOF
    openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$tmp/server-key.pem" 2>/dev/null
    openssl req -new -key "$tmp/server-key.pem" -subj "/O=Zorvik Call development/CN=localhost" \
        -out "$tmp/server.csr"
    openssl x509 -req -in "$tmp/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca-key.pem" \
        -CAcreateserial -CAserial "$tmp/ca.srl" -sha256 -days 397 -extfile "$tmp/server.ext" \
        -out "$tmp/server.pem" 2>/dev/null
    mv "$tmp/server-key.pem" "$dir/server-key.pem"
    mv "$tmp/server.pem" "$dir/server.pem"
    made=1
fi

# The bundle is public material: readable by everyone, rebuilt when the CA or the system roots change.
if [ "$made" = 1 ] || [ ! -s "$dir/ca-bundle.pem" ] || [ "$system_roots" -nt "$dir/ca-bundle.pem" ] ||
    ! grep -qF "$(sed -n 2p "$dir/ca.pem")" "$dir/ca-bundle.pem"; then
    cat "$system_roots" "$dir/ca.pem" >"$tmp/ca-bundle.pem"
    mv "$tmp/ca-bundle.pem" "$dir/ca-bundle.pem"
fi
chmod 644 "$dir/ca.pem" "$dir/server.pem" "$dir/ca-bundle.pem"
chmod 600 "$dir/ca-key.pem" "$dir/server-key.pem"

if [ "$made" = 1 ]; then echo "make-dev-certs: made new certificates in $dir"; else echo "make-dev-certs: certificates in $dir are current"; fi
