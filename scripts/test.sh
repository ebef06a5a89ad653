#!/usr/bin/env bash
# Sets up, builds the test flavour of the program and runs every test: C++ unit and integration
# tests (ctest), the web client's unit tests (vitest), the development servers' tests, the browser
# tests and the whole-program tests. Every suite runs; the exit code says whether all passed.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup.sh || exit 1
. scripts/session.sh

# The test flavour: its own loopback port and a local backend, so a running copy is left alone.
export ZC_TEST_LOOPBACK_PORT=${ZC_TEST_LOOPBACK_PORT:-47921}
export ZC_TEST_BACKEND_PORT=${ZC_TEST_BACKEND_PORT:-47931}
build_dir=${ZC_TEST_BUILD_DIR:-build-test}
pubkey=$(bash scripts/make-update-key.sh) || exit 1
cmake -S . -B "$build_dir" -G Ninja \
  -DZC_LOOPBACK_PORT=$ZC_TEST_LOOPBACK_PORT \
  -DZC_BACKEND_ORIGIN="https://localhost:$ZC_TEST_BACKEND_PORT" \
  -DZC_TRUSTED_ROOTS="$root/.dev/certs/ca.pem" \
  -DZC_UPDATE_PUBKEY="$pubkey" -DZC_BUILD_WEB="${ZC_BUILD_WEB:-ON}" >/dev/null || exit 1
cmake --build "$build_dir" -j"$(nproc)" || exit 1

export ZC_TEST_PROGRAM="$root/$build_dir/shell/zorvik-call"
export ZC_E2E_PROGRAM="$ZC_TEST_PROGRAM"
zc_sandbox_env

failed=()
suite() {
  local name=$1; shift
  echo
  echo "=== $name ==="
  if "$@"; then echo "=== $name: passed ==="; else echo "=== $name: FAILED ==="; failed+=("$name"); fi
}

# The development servers are built first: the browser and whole-program tests start them.
for dir in tools/dev-backend tools/dev-media; do
  (cd "$dir" && npm run --silent build) || exit 1
done

suite "shell (ctest)" bash -c "cd $build_dir && ctest --output-on-failure -j4 --timeout 300"
suite "web unit (vitest)" bash -c "cd web && npm test --silent"
for dir in tools/dev-backend tools/dev-media; do
  suite "$dir" bash -c "cd $dir && npm test --silent"
done
suite "web browser tests" bash -c "cd web && npm run --silent e2e"
# The worker cases that need a server with knobs (a slow brand file, a changed build) run
# against the tests' own stand-in of the loopback server.
suite "web browser tests (stand-in server)" bash -c \
  "cd web && env -u ZC_E2E_PROGRAM node --test --test-force-exit e2e/pwa-worker.test.mjs"
suite "whole program" node --test --test-concurrency=1 --test-force-exit shell/tests/program/

echo
if [ "${#failed[@]}" -gt 0 ]; then
  echo "failed suites: ${failed[*]}"
  exit 1
fi
echo "all suites passed"
