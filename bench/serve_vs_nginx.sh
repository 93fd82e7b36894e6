#!/usr/bin/env bash
# jevhost serve beside Debian's nginx with server-side includes, on loopback ports, both with two
# workers: a page of 100 tags (50 request values, 50 dates; the module's tags for jevhost, echo
# directives for nginx), the same page without tags, and a 256 MiB static file. Prints each
# server's requests per second and latency percentiles from wrk, the download throughput, and
# the ratios jevhost / nginx.
#   bench/serve_vs_nginx.sh [SECONDS] [CONNECTIONS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
connections=${2:-16}
bash scripts/bootstrap bench
bash scripts/build release > /dev/null

work=$(mktemp -d)
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$work/jev" "$work/nginx" "$work/logs"

# The same pages for both: 50 values echoed from the query (HTML-encoded by both servers) and 50
# dates, then a page of the same size with no tags at all.
page() {  # page REQUEST-TAG DATE-TAG
  echo "<html><body>"
  for i in $(seq 50); do
    echo "<p>Item $i: $1 via <b>html</b></p>"
    echo "<p>Date $i: $2 in <i>html</i></p>"
  done
  echo "</body></html>"
}
page '<jevPathArgument name="id">' '<jevDate>' > "$work/jev/page.html"
page '<!--# echo var="arg_id" -->' '<!--# config timefmt="%A, %B %e, %Y" --><!--# echo var="date_local" -->' \
  > "$work/nginx/page.html"
plain_size=$(curl -s -o /dev/null -w '%{size_download}' "file://$work/jev/page.html")
head -c "$plain_size" /dev/zero | tr '\0' 'x' | fold -w 80 > "$work/jev/plain.html"
cp "$work/jev/plain.html" "$work/nginx/plain.html"
truncate -s 256M "$work/jev/big.bin"
head -c $((1 << 20)) /dev/urandom | dd of="$work/jev/big.bin" conv=notrunc status=none
cp "$work/jev/big.bin" "$work/nginx/big.bin"

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
jev_port=$(free_port)
nginx_port=$(free_port)

build/release/jevhost serve --site "$work/jev" --db "$work/site.sqlite" --port "$jev_port" --log-level error \
  --workers 2 --io-threads 2 2> "$work/logs/jevhost.err" &
pids+=($!)

user_line=""
[ "$(id -u)" -eq 0 ] && user_line="user root;"
cat > "$work/nginx.conf" <<CONF
$user_line
worker_processes 2;
daemon off;
pid $work/nginx.pid;
error_log $work/logs/nginx.err;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/logs; proxy_temp_path $work/logs; fastcgi_temp_path $work/logs;
  uwsgi_temp_path $work/logs; scgi_temp_path $work/logs;
  types { text/html html; application/octet-stream bin; }
  sendfile on;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/nginx;
    location / { ssi on; }
  }
}
CONF
nginx -c "$work/nginx.conf" -p "$work" &
pids+=($!)

for port in "$jev_port" "$nginx_port"; do
  for _ in $(seq 100); do curl -sf "http://127.0.0.1:$port/file.bin" -o /dev/null && break; sleep 0.1; done
done
[ "$(curl -s "http://127.0.0.1:$jev_port/page.html?id=42" | grep -c 'Item .*: 42 via')" -eq 50 ] || { echo "jevhost page wrong" >&2; exit 1; }
[ "$(curl -s "http://127.0.0.1:$nginx_port/page.html?id=42" | grep -c 'Item .*: 42 via')" -eq 50 ] || { echo "nginx page wrong" >&2; exit 1; }

# "requests/s p50 p99" of one wrk run.
measure() {
  local output
  output=$(wrk -t2 -c"$connections" -d"${seconds}s" --latency "$1")
  awk '/^Requests\/sec:/ {rps = $2} $1 == "50%" {p50 = $2} $1 == "99%" {p99 = $2} END {print rps, p50, p99}' <<<"$output"
}

# "MiB/s" of five sequential downloads.
throughput() {
  local start end
  start=$(date +%s.%N)
  for _ in $(seq 5); do curl -sf "$1" -o /dev/null; done
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN {printf "%.0f", 5 * 256 / (e - s)}'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

echo "wrk -t2 -c$connections -d${seconds}s, both servers with 2 workers"
printf '%-6s %-8s %12s %10s %10s\n' target server requests/s p50 p99
declare -A results
for target in page plain; do
  path="/$target.html?id=42"
  for server in jevhost nginx; do
    port=$jev_port
    [ "$server" = nginx ] && port=$nginx_port
    read -r rps p50 p99 < <(measure "http://127.0.0.1:$port$path")
    results[$target.$server]=$rps
    printf '%-6s %-8s %12s %10s %10s\n' "$target" "$server" "$rps" "$p50" "$p99"
  done
  echo "$target: jevhost / nginx = $(ratio "${results[$target.jevhost]}" "${results[$target.nginx]}")"
done
jev_file=$(throughput "http://127.0.0.1:$jev_port/big.bin")
nginx_file=$(throughput "http://127.0.0.1:$nginx_port/big.bin")
echo "256 MiB static file: jevhost $jev_file MiB/s, nginx $nginx_file MiB/s, jevhost / nginx = $(ratio "$jev_file" "$nginx_file")"
