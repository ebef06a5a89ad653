#!/usr/bin/env bash
# Idle CPU of the shell's own process, its backend unreachable, against a bare Qt WebEngine window
# (tools/bench/bare_webengine_window.cpp, zc-bench-bare-window): each started alone, left to settle, then its own process's CPU time
# (utime + stime of /proc/<pid>/stat, the browser view's helper processes not counted) over a window.
# A benchmark: never run in CI.
#
# usage: tools/bench/idle-cpu.sh SHELL_BINARY BARE_WINDOW_BINARY
# Environment: BENCH_IDLE_SECONDS (the window, default 60), BENCH_SETTLE_SECONDS (default 15).
set -euo pipefail

repo="$(cd "$(dirname "$0")/../.." && pwd)"
shell_bin="${1:?usage: idle-cpu.sh SHELL_BINARY BARE_WINDOW_BINARY}"
bare_bin="${2:?usage: idle-cpu.sh SHELL_BINARY BARE_WINDOW_BINARY}"
window="${BENCH_IDLE_SECONDS:-60}"
settle="${BENCH_SETTLE_SECONDS:-15}"
ticks_per_second="$(getconf CLK_TCK)"

. "$repo/scripts/session.sh"
zc_start_display
zc_start_bus
zc_sandbox_env

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

measure() {  # name binary: prints the CPU share of its own process over the window
  local name="$1" bin="$2" home pid before after
  home="$(mktemp -d /tmp/zc-idle-XXXXXX)"
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
    "$bin" >"$home/out.log" 2>&1 &
  pid=$!
  sleep "$settle"
  kill -0 "$pid" 2>/dev/null || { echo "idle-cpu: $name ended early:" >&2; cat "$home/out.log" >&2; exit 1; }
  before="$(cpu_ticks "$pid")"
  sleep "$window"
  after="$(cpu_ticks "$pid")"
  local rss
  rss="$(awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$pid/status")"
  kill "$pid"; wait "$pid" 2>/dev/null || true
  rm -rf "$home"
  awk -v n="$name" -v t=$((after - before)) -v hz="$ticks_per_second" -v s="$window" -v rss="$rss" \
    'BEGIN { printf "%-12s %6d ticks in %ds = %.3f%% of a core, RSS %s MB\n", n, t, s, t / hz / s * 100, rss }'
}

bare="$(measure bare-window "$bare_bin")"
ours="$(measure shell "$shell_bin")"
echo "$bare"
echo "$ours"
awk -v a="$(awk '{ print $2 }' <<<"$ours")" -v b="$(awk '{ print $2 }' <<<"$bare")" \
  'BEGIN { if (b > 0) printf "ratio shell / bare window: %.2f\n", a / b; else print "ratio: the bare window used no measurable CPU" }'
