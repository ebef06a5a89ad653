#!/usr/bin/env bash
# Sets up, builds the program against the development backend and runs both.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup.sh
. scripts/session.sh

backend_port=47830
pubkey=$( [ -f scripts/make-update-key.sh ] && bash scripts/make-update-key.sh || true )
cmake -S . -B build -G Ninja \
  -DZC_BACKEND_ORIGIN="https://localhost:$backend_port" \
  -DZC_TRUSTED_ROOTS="$root/.dev/certs/ca.pem" \
  -DZC_UPDATE_PUBKEY="$pubkey" >/dev/null
cmake --build build -j"$(nproc)"

for dir in tools/dev-backend tools/dev-media; do
  if [ -f "$dir/package.json" ]; then (cd "$dir" && npm run --silent build); fi
done
if [ -f tools/dev-media/package.json ]; then
  node tools/dev-media/dist/main.js &
  zc_pids+=($!)
fi
ZC_DEV_BACKEND_PORT=$backend_port node tools/dev-backend/dist/main.js &
zc_pids+=($!)

zc_start_display
zc_start_bus
zc_sandbox_env
# The event channel checks the backend against the system's roots; the development CA is added to them.
export SSL_CERT_FILE="$root/.dev/certs/ca-bundle.pem"
# The development media server offers loopback candidates only.
export QTWEBENGINE_CHROMIUM_FLAGS="--allow-loopback-in-peer-connection ${QTWEBENGINE_CHROMIUM_FLAGS:-}"
echo "[run] Zorvik Call on display $DISPLAY; the development account is in tools/dev-backend/README.md"
build/shell/zorvik-call
