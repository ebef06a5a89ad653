#!/usr/bin/env bash
# The call benchmark (window-call-bench.mjs) for N = 1, 3 and 6 remote guests: one round per N,
# each under the benchmark lock so that other benchmarks on the machine measure in between, then
# the table with the ratios. A benchmark: never run in CI.
#
# Environment: BENCH_GUESTS (default "1 3 6"), BENCH_SETTLE (seconds, default 5), BENCH_WINDOW
# (seconds measured, default 20), BENCH_OUT (the JSON lines file, default a new one in /tmp),
# BENCH_LOCK (default /tmp/zc-bench.lock), ZC_TEST_PROGRAM (default build-test/shell/zorvik-call,
# built with -DZC_BUILD_BENCH=ON so that tools/bench/zc-bench-bare-window sits next to it), and
# the test flavour's ports ZC_TEST_LOOPBACK_PORT and ZC_TEST_BACKEND_PORT. ZC_BENCH_BARE_WINDOW names the
# bare window when it is elsewhere (a program copied aside to measure it against a newer one).
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$repo"
. scripts/session.sh
zc_sandbox_env

for tool in flock chromium Xvfb openbox import; do
  command -v "$tool" >/dev/null || { echo "window-call-bench: $tool is missing" >&2; exit 1; }
done
out="${BENCH_OUT:-$(mktemp /tmp/window-call-bench.XXXXXX.jsonl)}"
for n in ${BENCH_GUESTS:-1 3 6}; do
  flock "${BENCH_LOCK:-/tmp/zc-bench.lock}" node tools/bench/window-call-bench.mjs --guests "$n" \
    --settle "${BENCH_SETTLE:-5}" --window "${BENCH_WINDOW:-20}" --out "$out"
done
echo "rows: $out"
node tools/bench/window-call-bench.mjs --report "$out"
