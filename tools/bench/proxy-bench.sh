#!/usr/bin/env bash
# Benchmark of the loopback server against nginx on the same machine, in one run:
#  (a) a compiled-in file of the web client, against nginx serving the same file;
#  (b) a GET proxied to a local TLS backend (nginx), against nginx's own proxy_pass to that backend.
# Prints requests per second, latency percentiles and the ratios. A benchmark: never run in CI.
# Everything listens on 127.0.0.1 only. Needs wrk, nginx and openssl (Debian packages).
#
# Environment: BENCH_DURATION (seconds per run, default 10), BENCH_CONNECTIONS (default 32),
# BENCH_THREADS (wrk threads, default 2), BENCH_BUILD_DIR (default build-bench in the repo),
# BENCH_SERVER_BIN (a zc-bench-server already built: no build step; ui/ must hold the web client).
set -euo pipefail

repo="$(cd "$(dirname "$0")/../.." && pwd)"
duration="${BENCH_DURATION:-10}"
connections="${BENCH_CONNECTIONS:-32}"
threads="${BENCH_THREADS:-2}"
build="${BENCH_BUILD_DIR:-$repo/build-bench}"

for tool in wrk nginx openssl curl python3 cmake; do
  command -v "$tool" >/dev/null || { echo "proxy-bench: $tool is missing (apt-get install $tool)" >&2; exit 1; }
done
[ -x /usr/sbin/nginx ] && nginx=/usr/sbin/nginx || nginx="$(command -v nginx)"

# The server binary, built with the compiled-in web client. An existing ui/ is used as it is.
server_bin="${BENCH_SERVER_BIN:-}"
if [ -z "$server_bin" ]; then
  web=ON
  [ -f "$repo/ui/index.html" ] && web=OFF
  generator=()
  [ -f "$build/CMakeCache.txt" ] || generator=(-G Ninja)
  cmake -S "$repo" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DZC_BUILD_BENCH=ON -DZC_BUILD_TESTS=OFF \
    -DZC_BUILD_WEB="$web" >/dev/null
  cmake --build "$build" --target zc-bench-server -j8 >/dev/null
  server_bin="$build/tools/bench/zc-bench-server"
fi
[ -f "$repo/ui/index.html" ] || { echo "proxy-bench: no ui/ after the build" >&2; exit 1; }

# The file of (a): the largest script of the web client, the same bytes nginx serves from ui/.
asset="$(cd "$repo/ui" && ls -S assets/*.js | head -1)"

work="$(mktemp -d /tmp/zc-proxy-bench-XXXXXX)"
chmod 755 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -f "$work/nginx.pid" ] && kill "$(cat "$work/nginx.pid")" 2>/dev/null || true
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

mkdir -p "$work/logs"
cat > "$work/nginx.conf" <<CONF
worker_processes 2;
pid $work/nginx.pid;
error_log $work/logs/error.log warn;
events { worker_connections 4096; }
http {
  access_log off;
  include /etc/nginx/mime.types;
  sendfile on;
  keepalive_requests 1000000;
  # The TLS backend both proxies forward to.
  server {
    listen 127.0.0.1:$backend_port ssl;
    ssl_certificate $work/backend.pem;
    ssl_certificate_key $work/backend.key;
    ssl_protocols TLSv1.2 TLSv1.3;
    location / { default_type application/json; return 200 '$body'; }
  }
  # (a) reference: the web client's files from ui/.
  server {
    listen 127.0.0.1:$files_port;
    root $repo/ui;
  }
  # (b) reference: a reverse proxy to the backend with pooled, verified TLS connections.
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
    }
  }
}
CONF
"$nginx" -p "$work" -c "$work/nginx.conf" -e "$work/logs/error.log"

"$server_bin" --port "$ours_port" --backend "https://127.0.0.1:$backend_port" --roots "$work/ca.pem" \
  >"$work/server.out" 2>"$work/server.err" &
pids+=($!)
for _ in $(seq 100); do grep -q ready "$work/server.out" 2>/dev/null && break; sleep 0.1; done
grep -q ready "$work/server.out" || { echo "proxy-bench: the loopback server did not start:" >&2; cat "$work/server.err" >&2; exit 1; }

# The loopback server answers only its own authority; 127.0.0.1 without a port is one.
host_header="Host: 127.0.0.1"
check_same() {  # url_a url_b: both answer 200 with the same body
  local a b
  a="$(curl -sS --fail -H "$host_header" "$1")"; b="$(curl -sS --fail "$2")"
  [ "$a" = "$b" ] || { echo "proxy-bench: $1 and $2 answer differently" >&2; exit 1; }
}
ours_file="http://127.0.0.1:$ours_port/$asset"
nginx_file="http://127.0.0.1:$files_port/$asset"
ours_proxy="http://127.0.0.1:$ours_port/api/rooms"
nginx_proxy="http://127.0.0.1:$nginx_proxy_port/api/rooms"
check_same "$ours_file" "$nginx_file"
check_same "$ours_proxy" "$nginx_proxy"

declare -A rps p50 p90 p99
to_ms() {  # wrk's "1.23ms" / "456.00us" / "1.2s" as milliseconds
  awk -v v="$1" 'BEGIN { n = v + 0; if (v ~ /us$/) n /= 1000; else if (v ~ /ms$/) n += 0; else if (v ~ /s$/) n *= 1000; printf "%.3f", n }'
}
run() {  # name url [header]
  local name="$1" url="$2" out
  wrk -t"$threads" -c"$connections" -d1s -H "$host_header" "$url" >/dev/null  # warm-up
  out="$(wrk -t"$threads" -c"$connections" -d"${duration}s" --latency -H "$host_header" "$url")"
  if grep -q "Non-2xx" <<<"$out"; then echo "proxy-bench: $name had error answers:" >&2; echo "$out" >&2; exit 1; fi
  rps[$name]="$(awk '/^Requests\/sec:/ { print $2 }' <<<"$out")"
  p50[$name]="$(to_ms "$(awk '$1 == "50%" { print $2 }' <<<"$out")")"
  p90[$name]="$(to_ms "$(awk '$1 == "90%" { print $2 }' <<<"$out")")"
  p99[$name]="$(to_ms "$(awk '$1 == "99%" { print $2 }' <<<"$out")")"
}
run ours_file "$ours_file"
run nginx_file "$nginx_file"
run ours_proxy "$ours_proxy"
run nginx_proxy "$nginx_proxy"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'; }
echo
echo "wrk: $threads threads, $connections connections, ${duration}s per run; file $asset ($(stat -c %s "$repo/ui/$asset") bytes)"
printf '%-22s %12s %10s %10s %10s\n' run req/s p50_ms p90_ms p99_ms
for name in ours_file nginx_file ours_proxy nginx_proxy; do
  printf '%-22s %12s %10s %10s %10s\n' "$name" "${rps[$name]}" "${p50[$name]}" "${p90[$name]}" "${p99[$name]}"
done
echo
echo "ratios, loopback server / nginx (req/s: higher is better; p99: lower is better)"
printf '  (a) compiled-in file: req/s %s, p50 %s, p99 %s\n' "$(ratio "${rps[ours_file]}" "${rps[nginx_file]}")" \
  "$(ratio "${p50[ours_file]}" "${p50[nginx_file]}")" "$(ratio "${p99[ours_file]}" "${p99[nginx_file]}")"
printf '  (b) proxied GET:      req/s %s, p50 %s, p99 %s\n' "$(ratio "${rps[ours_proxy]}" "${rps[nginx_proxy]}")" \
  "$(ratio "${p50[ours_proxy]}" "${p50[nginx_proxy]}")" "$(ratio "${p99[ours_proxy]}" "${p99[nginx_proxy]}")"
