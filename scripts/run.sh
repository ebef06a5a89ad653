#!/usr/bin/env bash
# Sets up, builds the program (not its tests) and the development servers, and runs the program
# against them with a HOME of its own under .dev/home.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup.sh
. scripts/session.sh

backend_port=47830
certs="$root/.dev/certs"
pubkey=$(bash scripts/make-update-key.sh)

# The servers start first and come up while the program builds.
for dir in tools/dev-backend tools/dev-media; do (cd "$dir" && npm run --silent build); done
node tools/dev-media/dist/main.js &
zc_pids+=($!)
ZC_DEV_BACKEND_PORT=$backend_port node tools/dev-backend/dist/main.js &
backend_pid=$!
zc_pids+=($backend_pid)

cmake -S . -B build -G Ninja -DZC_BUILD_TESTS=OFF \
  -DZC_BACKEND_ORIGIN="https://localhost:$backend_port" \
  -DZC_TRUSTED_ROOTS="$certs/ca.pem" \
  -DZC_UPDATE_PUBKEY="$pubkey" >/dev/null
cmake --build build -j"$(nproc)"

# The program's first event connection and update check go out at start: the backend answers first.
backend_answers() {
  curl -fsS -o /dev/null --max-time 2 --cacert "$certs/ca.pem" "https://localhost:$backend_port/api/auth/config" 2>/dev/null
}
answered=0
for _ in $(seq 300); do
  if backend_answers; then answered=1; break; fi
  kill -0 "$backend_pid" 2>/dev/null || { echo "[run] the development backend exited" >&2; exit 1; }
  sleep 0.1
done
[ "$answered" = 1 ] || { echo "[run] the development backend does not answer on port $backend_port" >&2; exit 1; }

# The development copy's own HOME: its log, its browser-view profile, and an NSS store (where the
# browser view looks for the roots a user added) that trusts the development CA, so single sign-on
# through the backend's identity provider works and the user's own store is left alone.
home="$root/.dev/home"
nssdb="$home/.pki/nssdb"
mkdir -p "$nssdb"
[ -f "$nssdb/cert9.db" ] || certutil -N -d "sql:$nssdb" --empty-password </dev/null
certutil -A -d "sql:$nssdb" -n "Zorvik dev CA" -t C,, -i "$certs/ca.pem"

zc_start_display
zc_start_bus
zc_sandbox_env
# The event channel checks the backend against the system's roots; the development CA is added to them.
export SSL_CERT_FILE="$certs/ca-bundle.pem"
# The development media server offers loopback candidates only.
export QTWEBENGINE_CHROMIUM_FLAGS="--allow-loopback-in-peer-connection ${QTWEBENGINE_CHROMIUM_FLAGS:-}"
echo "[run] Zorvik Call on display $DISPLAY, HOME $home (log in .local/share/Zorvik/Call/logs);" \
  "the development account is in tools/dev-backend/README.md"
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME HOME="$home" build/shell/zorvik-call
