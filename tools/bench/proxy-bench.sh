#!/usr/bin/env bash
# Benchmark of the loopback server against nginx on the same machine, in one run:
#  - a compiled-in file of the web client, against nginx serving the same file (sendfile, tcp_nopush);
#  - GETs proxied to a local TLS backend (its own nginx instance), against a second nginx instance's
#    proxy_pass over kept-alive, verified TLS to that same backend: a small JSON answer at several
#    connection counts, and a 1 MB answer.
# Each case runs three rounds, ours and nginx alternating which goes first; the table gives the
# median of the rounds and the ratio per case with its spread (lowest-highest of the rounds).
# The loopback server's resident memory is shown before the load and after it. A benchmark: never
# run in CI. Everything listens on 127.0.0.1 only. Needs wrk, nginx and openssl (Debian packages).
#
# Environment: BENCH_DURATION (seconds per run, default 10), BENCH_ROUNDS (default 3),
# BENCH_CONNECTIONS (small proxied GET, default "1 16 64 256 1000"), BENCH_THREADS (wrk threads,
# default 4), BENCH_MEMORY_SETTLE (seconds after the load for the last memory reading, default 100:
# past the 90 s a kept backend connection may sit idle, so that reading is the memory once the
# server has closed them and given back what the load left), BENCH_BUILD_DIR (default build-bench
# in the repo), BENCH_SERVER_BIN (a zc-bench-server already built: no build step; ui/ must hold
# the web client), BENCH_CASES (the cases to run by name, e.g. "proxy-c16 proxy-1MB"; default all:
# file, proxy-c<N> per connection count, proxy-1MB).
set -euo pipefail

repo="$(cd "$(dirname "$0")/../.." && pwd)"
duration="${BENCH_DURATION:-10}"
rounds="${BENCH_ROUNDS:-3}"
connection_counts="${BENCH_CONNECTIONS:-1 16 64 256 1000}"
threads="${BENCH_THREADS:-4}"
memory_settle="${BENCH_MEMORY_SETTLE:-100}"
build="${BENCH_BUILD_DIR:-$repo/build-bench}"

for tool in wrk nginx openssl curl python3 cmake; do
  command -v "$tool" >/dev/null || { echo "proxy-bench: $tool is missing (apt-get install $tool)" >&2; exit 1; }
done
[ -x /usr/sbin/nginx ] && nginx=/usr/sbin/nginx || nginx="$(command -v nginx)"
# wrk and both servers hold a descriptor per connection.
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"

# The server binary, built with the compiled-in web client. An existing ui/ is used as it is.
server_bin="${BENCH_SERVER_BIN:-}"
if [ -z "$server_bin" ]; then
  web=ON
  [ -f "$repo/ui/index.html" ] && web=OFF
  generator=()
  [ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
  cmake -S "$repo" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DZC_BUILD_BENCH=ON -DZC_BUILD_TESTS=OFF \
    -DZC_BUILD_WEB="$web" >/dev/null
  cmake --build "$build" --target zc-bench-server -j6 >/dev/null
  server_bin="$build/tools/bench/zc-bench-server"
fi
[ -f "$repo/ui/index.html" ] || { echo "proxy-bench: no ui/ after the build" >&2; exit 1; }

# The file: the largest script of the web client, the same bytes nginx serves from ui/.
asset="$(cd "$repo/ui" && ls -S assets/*.js | sed -n 1p)"

work="$(mktemp -d /tmp/zc-proxy-bench-XXXXXX)"
chmod 755 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for conf in backend reference; do
    [ -f "$work/$conf.pid" ] && kill "$(cat "$work/$conf.pid")" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}
backend_port="$(free_port)"; files_port="$(free_port)"; nginx_proxy_port="$(free_port)"; ours_port="$(free_port)"

# A throwaway CA and a certificate for 127.0.0.1, for the TLS backend.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj "/CN=bench CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" \
  -keyout "$work/ca.key" -out "$work/ca.pem" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=127.0.0.1" \
  -keyout "$work/backend.key" -out "$work/backend.csr" 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n' > "$work/backend.ext"
openssl x509 -req -in "$work/backend.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial -days 1 \
  -extfile "$work/backend.ext" -out "$work/backend.pem" 2>/dev/null

body='{"rooms":[{"name":"team-sync","created_at":"2025-01-01T10:00:00Z","last_active_at":"2025-01-01T11:00:00Z","ended_at":null},{"name":"daily","created_at":"2025-01-02T09:00:00Z","last_active_at":"2025-01-02T09:30:00Z","ended_at":"2025-01-02T09:45:00Z"}]}'
mkdir -p "$work/logs" "$work/backend/api"
python3 -c 'import base64, os, sys; sys.stdout.write(base64.b64encode(os.urandom(786432)).decode())' > "$work/backend/api/big"

# Both instances as nginx ships for production: sendfile and tcp_nopush on, two workers.
common="worker_processes 2;
error_log $work/logs/error.log warn;
events { worker_connections 16384; }"
http_common="access_log off;
  include /etc/nginx/mime.types;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 1000000;"

# The TLS backend both proxies forward to, an instance of its own.
cat > "$work/backend.conf" <<CONF
$common
pid $work/backend.pid;
http {
  $http_common
  server {
    listen 127.0.0.1:$backend_port ssl;
    ssl_certificate $work/backend.pem;
    ssl_certificate_key $work/backend.key;
    ssl_protocols TLSv1.2 TLSv1.3;
    root $work/backend;
    location = /api/big { default_type application/octet-stream; }
    location / { default_type application/json; return 200 '$body'; }
  }
}
CONF

# The reference: the web client's files from ui/, and a reverse proxy to the backend with pooled,
# verified TLS connections.
cat > "$work/reference.conf" <<CONF
$common
pid $work/reference.pid;
http {
  $http_common
  server {
    listen 127.0.0.1:$files_port;
    root $repo/ui;
  }
  upstream backend { server 127.0.0.1:$backend_port; keepalive 64; }
  server {
    listen 127.0.0.1:$nginx_proxy_port;
    location / {
      proxy_pass https://backend;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_ssl_verify on;
      proxy_ssl_name 127.0.0.1;
      proxy_ssl_trusted_certificate $work/ca.pem;
      proxy_ssl_session_reuse on;
      proxy_buffers 16 64k;
    }
  }
}
CONF
for conf in backend reference; do
  "$nginx" -p "$work" -c "$work/$conf.conf" -e "$work/logs/error.log"
done

"$server_bin" --port "$ours_port" --backend "https://127.0.0.1:$backend_port" --roots "$work/ca.pem" \
  >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
pids+=("$server_pid")
for _ in $(seq 100); do grep -q ready "$work/server.out" 2>/dev/null && break; sleep 0.1; done
grep -q ready "$work/server.out" || { echo "proxy-bench: the loopback server did not start:" >&2; cat "$work/server.err" >&2; exit 1; }

# The loopback server answers only its own authority; 127.0.0.1 without a port is one.
host_header="Host: 127.0.0.1"
check_same() {  # url_a url_b: both answer 200 with the same body
  local a b
  a="$(curl -sS --fail -H "$host_header" "$1" | sha256sum)"; b="$(curl -sS --fail "$2" | sha256sum)"
  [ "$a" = "$b" ] || { echo "proxy-bench: $1 and $2 answer differently" >&2; exit 1; }
}
ours="http://127.0.0.1:$ours_port"
ref_files="http://127.0.0.1:$files_port"
ref_proxy="http://127.0.0.1:$nginx_proxy_port"
check_same "$ours/$asset" "$ref_files/$asset"
check_same "$ours/api/rooms" "$ref_proxy/api/rooms"
check_same "$ours/api/big" "$ref_proxy/api/big"

rss_mb() { awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$server_pid/status"; }
peak_rss_mb() { awk '/^VmHWM:/ { printf "%.1f", $2 / 1024 }' "/proc/$server_pid/status"; }

to_ms() {  # wrk's "1.23ms" / "456.00us" / "1.2s" as milliseconds
  awk -v v="$1" 'BEGIN { n = v + 0; if (v ~ /us$/) n /= 1000; else if (v ~ /ms$/) n += 0; else if (v ~ /s$/) n *= 1000; printf "%.3f", n }'
}
declare -A rps p50 p99 errors
measure() {  # key connections url: one run, its numbers under key
  local key="$1" c="$2" url="$3" t="$threads" out
  [ "$c" -lt "$t" ] && t="$c"
  wrk -t"$t" -c"$c" -d1s -H "$host_header" "$url" >/dev/null  # warm-up: connections, caches
  out="$(wrk -t"$t" -c"$c" -d"${duration}s" --latency -H "$host_header" "$url")"
  rps[$key]="$(awk '/^Requests\/sec:/ { print $2 }' <<<"$out")"
  p50[$key]="$(to_ms "$(awk '$1 == "50%" { print $2 }' <<<"$out")")"
  p99[$key]="$(to_ms "$(awk '$1 == "99%" { print $2 }' <<<"$out")")"
  errors[$key]="$(awk '/Non-2xx/ { n += $NF } /Socket errors/ { gsub(",", ""); n += $4 + $6 + $8 + $10 } END { print n + 0 }' <<<"$out")"
}

# name connections our-url nginx-url
cases=("file 64 $ours/$asset $ref_files/$asset")
for c in $connection_counts; do cases+=("proxy-c$c $c $ours/api/rooms $ref_proxy/api/rooms"); done
cases+=("proxy-1MB 16 $ours/api/big $ref_proxy/api/big")
if [ -n "${BENCH_CASES:-}" ]; then
  picked=()
  for entry in "${cases[@]}"; do
    read -r name _ <<<"$entry"
    [[ " $BENCH_CASES " == *" $name "* ]] && picked+=("$entry")
  done
  [ "${#picked[@]}" -gt 0 ] || { echo "proxy-bench: BENCH_CASES names no case" >&2; exit 1; }
  cases=("${picked[@]}")
fi

rss_start="$(rss_mb)"
for round in $(seq "$rounds"); do
  for entry in "${cases[@]}"; do
    read -r name c ours_url ref_url <<<"$entry"
    if [ $((round % 2)) -eq 1 ]; then
      measure "$name/ours/$round" "$c" "$ours_url"; measure "$name/nginx/$round" "$c" "$ref_url"
    else
      measure "$name/nginx/$round" "$c" "$ref_url"; measure "$name/ours/$round" "$c" "$ours_url"
    fi
  done
  echo "round $round done; loopback server RSS $(rss_mb) MB" >&2
done
rss_after="$(rss_mb)"
rss_peak="$(peak_rss_mb)"
sleep "$memory_settle"
rss_settled="$(rss_mb)"

median() { tr ' ' '\n' | sed '/^$/d' | sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }

echo
echo "wrk -t$threads (-t1 at one connection), ${duration}s per run, $rounds rounds alternated; file $asset ($(stat -c %s "$repo/ui/$asset") bytes)"
printf '%-15s %10s %10s %8s %8s %8s %8s %7s %6s %14s %9s\n' case ours_rps nginx_rps ours_p50 ngx_p50 ours_p99 ngx_p99 errors \
  ratio spread p50_ratio
for entry in "${cases[@]}"; do
  read -r name _ _ _ <<<"$entry"
  ratios="" o_rps="" n_rps="" o50="" n50="" o99="" n99="" errs=0
  for round in $(seq "$rounds"); do
    o="$name/ours/$round" n="$name/nginx/$round"
    ratios+=" $(ratio "${rps[$o]}" "${rps[$n]}")"
    o_rps+=" ${rps[$o]}"; n_rps+=" ${rps[$n]}"
    o50+=" ${p50[$o]}"; n50+=" ${p50[$n]}"; o99+=" ${p99[$o]}"; n99+=" ${p99[$n]}"
    errs=$((errs + ${errors[$o]}))
  done
  lo="$(tr ' ' '\n' <<<"$ratios" | sed '/^$/d' | sort -g | sed -n 1p)"
  hi="$(tr ' ' '\n' <<<"$ratios" | sed '/^$/d' | sort -g | sed -n '$p')"
  m50o="$(median <<<"$o50")"; m50n="$(median <<<"$n50")"
  printf '%-15s %10s %10s %8s %8s %8s %8s %7s %6s %14s %9s\n' "$name" "$(median <<<"$o_rps")" "$(median <<<"$n_rps")" \
    "$m50o" "$m50n" "$(median <<<"$o99")" "$(median <<<"$n99")" "$errs" "$(median <<<"$ratios")" "$lo-$hi" \
    "$(ratio "$m50o" "$m50n")"
done
echo
echo "ratio: our req/s / nginx's (higher is better); p50_ratio: ours / nginx's (lower is better); errors: ours, non-2xx and socket errors"
echo "loopback server RSS: ${rss_start} MB before the load, ${rss_peak} MB at most, ${rss_after} MB right after it, ${rss_settled} MB ${memory_settle} s later"
