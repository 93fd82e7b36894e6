#!/usr/bin/env bash
# Counted visits per second through `jevhost serve`: one counter page, loaded with wrk, on the
# SQLite store and on the PostgreSQL store (a throw-away local cluster), with one instance and
# with two instances sharing the store. Every visit changes the same counter, so this measures
# the store's serialised read-change-write.
#   bench/counter_serve.sh [SECONDS] [CONNECTIONS PER INSTANCE]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
connections=${2:-8}
bash scripts/bootstrap bench
bash scripts/build release > /dev/null

work=$(mktemp -d)
chmod 755 "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  bash tests/postgres/cluster.sh stop "$work/cluster" > /dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/site"
echo '<jevCounter name=bench ignoreClientIPAddress=true>' > "$work/site/visit.html"
echo '<jevCounter name=bench increment=false>' > "$work/site/count.html"
bash tests/postgres/cluster.sh start "$work/cluster" > /dev/null
socket=$(cat "$work/cluster/socket")
psql -q "postgresql://jev@/postgres?host=$socket" -c "CREATE DATABASE bench_one" -c "CREATE DATABASE bench_two"

# Starts one server on the store and adds its port to `ports`.
start() {
  local log="$work/serve-${#pids[@]}-$RANDOM.log"
  build/release/jevhost serve --site "$work/site" --db "$1" --port 0 --log-level error > /dev/null 2> "$log" &
  pids+=($!)
  for _ in $(seq 200); do grep -q 'serving' "$log" 2>/dev/null && break; sleep 0.05; done
  ports+=("$(sed -n 's|.*on http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$log")")
}

# Loads every port at once; prints the sum of their requests per second.
load() {
  local outputs=() loaders=()
  for port in "$@"; do
    outputs+=("$work/wrk-$port.txt")
    wrk -t1 -c"$connections" -d"${seconds}s" "http://127.0.0.1:$port/visit.html" > "$work/wrk-$port.txt" &
    loaders+=($!)
  done
  wait "${loaders[@]}"
  awk '/Requests\/sec/ {sum += $2} END {printf "%.0f", sum}' "${outputs[@]}"
}

row() {
  local store=$1 instances=$2 location=$3
  ports=()
  for _ in $(seq "$instances"); do start "$location"; done
  local rate
  rate=$(load "${ports[@]}")
  local count
  count=$(curl -s "http://127.0.0.1:${ports[0]}/count.html")
  printf '%-10s %9s %14s %12s\n' "$store" "$instances" "$rate" "$count"
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  pids=()
  sleep 0.5
}

printf '%-10s %9s %14s %12s\n' store instances "visits/s" "final count"
row sqlite 1 "$work/one.sqlite"
row sqlite 2 "$work/two.sqlite"
row postgresql 1 "postgresql://jev@/bench_one?host=$socket"
row postgresql 2 "postgresql://jev@/bench_two?host=$socket"
