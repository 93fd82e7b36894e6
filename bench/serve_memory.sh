#!/usr/bin/env bash
# Resident memory of `jevhost serve` over many requests: a page of 100 tags, a counter page
# (a database write each), a page without tags and a static file, loaded in turn with wrk until
# REQUESTS have been answered after a warm-up. Prints the resident set after the warm-up and at
# the end, and the growth.
#   bench/serve_memory.sh [REQUESTS]
set -euo pipefail
cd "$(dirname "$0")/.."
wanted=${1:-100000}
bash scripts/bootstrap bench
bash scripts/build release > /dev/null

work=$(mktemp -d)
server=
cleanup() { [ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$work/site"
{
  echo "<html><body>"
  for i in $(seq 50); do
    echo "<p>Item $i: <jevPathArgument name=\"id\"> via <b>html</b></p>"
    echo "<p>Date $i: <jevDate> in <i>html</i></p>"
  done
  echo "</body></html>"
} > "$work/site/page.html"
echo '<p><jevCounter name=visits ignoreClientIPAddress=true></p>' > "$work/site/counter.html"
head -c 5000 /dev/zero | tr '\0' 'x' | fold -w 80 > "$work/site/plain.html"
head -c 65536 /dev/urandom > "$work/site/file.bin"

build/release/jevhost serve --site "$work/site" --db "$work/site.sqlite" --port 0 --log-level error \
  > /dev/null 2> "$work/serve.log" &
server=$!
for _ in $(seq 200); do grep -q 'serving' "$work/serve.log" 2>/dev/null && break; sleep 0.05; done
port=$(sed -n 's|.*on http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$work/serve.log")
base="http://127.0.0.1:$port"
rss() { awk '$1 == "VmRSS:" {print $2}' "/proc/$server/status"; }

# Requests answered by one wrk run.
load() {
  wrk -t2 -c16 -d"$2" "$base$1" | awk '/requests in/ {print $1}'
}
for path in "/page.html?id=42" /counter.html /plain.html /file.bin; do load "$path" 2s > /dev/null; done
before=$(rss)
answered=0
while [ "$answered" -lt "$wanted" ]; do
  for path in "/page.html?id=42" /counter.html /plain.html /file.bin; do
    answered=$((answered + $(load "$path" 3s)))
  done
done
after=$(rss)
echo "requests after the warm-up: $answered"
echo "resident memory: $before KiB after the warm-up, $after KiB at the end, growth $((after - before)) KiB"
