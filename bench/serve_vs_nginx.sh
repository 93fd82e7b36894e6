#!/usr/bin/env bash
# jevhost serve beside Debian's nginx with server-side includes, on loopback ports: the same
# 100-tag page (the module's tags for jevhost, echo directives for nginx) and the same static
# file, each loaded with wrk; prints requests per second and latency of both, and the ratios.
#   bench/serve_vs_nginx.sh [SECONDS] [CONNECTIONS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
connections=${2:-64}
bash scripts/bootstrap bench
bash scripts/build release > /dev/null

work=$(mktemp -d)
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$work/jev" "$work/nginx" "$work/logs"

# The same page for both: 100 values echoed from the query, HTML-encoded by both servers.
{
  echo "<html><body>"
  for i in $(seq 100); do echo "<p>Item $i: <jevPathArgument name=\"id\"> via <b>html</b></p>"; done
  echo "</body></html>"
} > "$work/jev/page.html"
{
  echo "<html><body>"
  for i in $(seq 100); do echo "<p>Item $i: <!--# echo var=\"arg_id\" --> via <b>html</b></p>"; done
  echo "</body></html>"
} > "$work/nginx/page.html"
head -c 16384 /dev/urandom > "$work/jev/file.bin"
cp "$work/jev/file.bin" "$work/nginx/file.bin"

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
[ "$(curl -s "http://127.0.0.1:$jev_port/page.html?id=42" | grep -c 'Item .*: 42 via')" -eq 100 ] || { echo "jevhost page wrong" >&2; exit 1; }
[ "$(curl -s "http://127.0.0.1:$nginx_port/page.html?id=42" | grep -c 'Item .*: 42 via')" -eq 100 ] || { echo "nginx page wrong" >&2; exit 1; }

# "requests/s latency-average" of one wrk run.
measure() {
  local output rps latency
  output=$(wrk -t2 -c"$connections" -d"${seconds}s" --latency "$1")
  rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$output")
  latency=$(awk '$1 == "Latency" && NF >= 4 {print $2; exit}' <<<"$output")
  echo "$rps $latency"
}

# A file link: the module's action streams the file; nginx sends the same file statically.
head -c $((64 << 20)) /dev/urandom > "$work/jev/big.bin"
cp "$work/jev/big.bin" "$work/nginx/big.bin"
echo '<jevEncryptURL url="/big.bin">' > "$work/jev/link.html"
link=$(curl -s "http://127.0.0.1:$jev_port/link.html")
# "MB/s" of N sequential downloads.
throughput() {
  local start end
  start=$(date +%s.%N)
  for _ in $(seq 10); do curl -sf "$1" -o /dev/null; done
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN {printf "%.0f", 10 * 64 / (e - s)}'
}
jev_link=$(throughput "http://127.0.0.1:$jev_port$link")
nginx_file=$(throughput "http://127.0.0.1:$nginx_port/big.bin")
echo "64 MiB download: jevhost file link $jev_link MiB/s, nginx static $nginx_file MiB/s, ratio $(awk -v a="$jev_link" -v b="$nginx_file" 'BEGIN {printf "%.2f", a / b}')"

printf '%-8s %-8s %14s %12s\n' target server requests/s latency
declare -A results
for target in page file; do
  path="/page.html?id=42"
  [ "$target" = file ] && path="/file.bin"
  for server in jevhost nginx; do
    port=$jev_port
    [ "$server" = nginx ] && port=$nginx_port
    read -r rps latency < <(measure "http://127.0.0.1:$port$path")
    results[$target.$server]=$rps
    printf '%-8s %-8s %14s %12s\n' "$target" "$server" "$rps" "$latency"
  done
  ratio=$(awk -v a="${results[$target.jevhost]}" -v b="${results[$target.nginx]}" 'BEGIN {printf "%.2f", a / b}')
  echo "$target: jevhost / nginx = $ratio"
done
