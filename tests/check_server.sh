#!/usr/bin/env bash
# jevhost serve as curl sees it: a 256 MiB file and a 1 GiB file link byte for byte without the
# server's memory growing with them, a protected page, nothing outside the site, keep-alive,
# HEAD, 304 and 206; SIGTERM during a slow download ends the process with 0 within the stop
# bound; the access log has one line per request.
set -euo pipefail
jevhost=$1 module=$2
work=$(mktemp -d)
server=
cleanup() { [ -n "$server" ] && kill -9 "$server" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
mkdir "$work/site"
echo 'hello' > "$work/site/small.txt"
# A sparse file with data at both ends, so that a wrong offset shows in the digest.
truncate -s 256M "$work/site/big.bin"
head -c 65536 /dev/urandom | dd of="$work/site/big.bin" conv=notrunc status=none
head -c 65536 /dev/urandom | dd of="$work/site/big.bin" bs=65536 seek=4095 conv=notrunc status=none

start() {
  "$jevhost" serve --module "$module" --site "$work/site" --db "$work/site.sqlite" --port 0 \
    --access-log "$work/access.log" --stop-timeout 2 "$@" 2> "$work/stderr" &
  server=$!
  for _ in $(seq 100); do grep -q 'serving' "$work/stderr" 2>/dev/null && break; sleep 0.05; done
  port=$(sed -n 's|.*on http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$work/stderr")
  [ -n "$port" ] || { cat "$work/stderr" >&2; exit 1; }
  base="http://127.0.0.1:$port"
}
fail() { echo "check_server: $*" >&2; exit 1; }
rss() { awk -v key="$2" '$1 == key ":" {print $2}' "/proc/$1/status"; }

start
requests=0
curl -sf "$base/small.txt" > /dev/null; requests=$((requests + 1))
before=$(rss "$server" VmRSS)
[ "$(curl -sf "$base/big.bin" | sha256sum)" = "$(sha256sum < "$work/site/big.bin")" ] || fail "the large file differs"
requests=$((requests + 1))
peak=$(rss "$server" VmHWM)
growth=$(( (peak - before) / 1024 ))
[ "$growth" -lt 32 ] || fail "resident memory grew by $growth MiB serving 256 MiB"
echo "256 MiB served; resident memory grew by $growth MiB"

# 1 GiB through an encrypted file link: streamed by the module's action, never held whole.
truncate -s 1G "$work/site/huge.bin"
head -c 65536 /dev/urandom | dd of="$work/site/huge.bin" conv=notrunc status=none
echo '<jevEncryptURL url="/huge.bin">' > "$work/site/link.html"
link=$(curl -sf "$base/link.html"); requests=$((requests + 1))
before=$(rss "$server" VmHWM)
[ "$(curl -sf "$base$link" | sha256sum)" = "$(sha256sum < "$work/site/huge.bin")" ] || fail "the linked file differs"
requests=$((requests + 1))
growth=$(( ($(rss "$server" VmHWM) - before) / 1024 ))
[ "$growth" -lt 64 ] || fail "resident memory grew by $growth MiB serving 1 GiB through a link"
echo "1 GiB served through a file link; resident memory grew by $growth MiB"
rm -f "$work/site/huge.bin"

# A protected page: 401 with the realm and none of its text, then 200 with the credentials.
echo 'classified <jevAuthenticate username="alice" password="s3cret"> words' > "$work/site/private.html"
refused=$(curl -s -i "$base/private.html"); requests=$((requests + 1))
grep -q '^HTTP/1.1 401' <<<"$refused" || fail "no 401: $refused"
grep -qi '^www-authenticate: Basic realm="/private.html"' <<<"$refused" || fail "no realm: $refused"
! grep -q 'classified\|words' <<<"$refused" || fail "the page's text was sent: $refused"
[ "$(curl -sf -u alice:s3cret "$base/private.html")" = "classified  words" ] || fail "the credentials were refused"
requests=$((requests + 1))

# Nothing outside the site or under a dot-folder, raw or percent-encoded.
mkdir -p "$work/site/.jevhost"; echo secret > "$work/site/.jevhost/key"
for target in /.jevhost/key /%2ejevhost/key /%252ejevhost/key /../stderr /%2e%2e/stderr /sub/..%2f..%2fstderr; do
  code=$(curl -s --path-as-is -o /dev/null -w '%{http_code}' "$base$target"); requests=$((requests + 1))
  [ "$code" = 404 ] || [ "$code" = 400 ] || fail "$target answered $code"
done

trace=$(curl -sv "$base/small.txt" "$base/small.txt" -o /dev/null -o /dev/null 2>&1); requests=$((requests + 2))
grep -q 'Re-using existing connection' <<<"$trace" || fail "no keep-alive: $trace"
head=$(curl -sfI "$base/small.txt"); requests=$((requests + 1))
grep -qi '^content-length: 6' <<<"$head" || fail "HEAD: $head"
etag=$(sed -n 's/^[Ee][Tt][Aa][Gg]: *\(.*\)\r$/\1/p' <<<"$head")
[ "$(curl -s -o /dev/null -w '%{http_code}' -H "If-None-Match: $etag" "$base/small.txt")" = 304 ] || fail "no 304"
requests=$((requests + 1))
[ "$(curl -s -r 1-3 -w ' %{http_code}' "$base/small.txt")" = "ell 206" ] || fail "no 206"
requests=$((requests + 1))

# A download that cannot finish within the stop bound.
curl -s --limit-rate 1M "$base/big.bin" -o /dev/null &
slow=$!
requests=$((requests + 1))
sleep 0.5
stopped_at=$(date +%s)
kill -TERM "$server"
status=0
wait "$server" || status=$?
server=
elapsed=$(( $(date +%s) - stopped_at ))
kill "$slow" 2>/dev/null || true
[ "$status" -eq 0 ] || fail "SIGTERM ended the server with $status"
[ "$elapsed" -le 5 ] || fail "the server took $elapsed s to stop (bound 2 s)"
lines=$(wc -l < "$work/access.log")
[ "$lines" -eq "$requests" ] || fail "$lines access log lines for $requests requests: $(cat "$work/access.log")"
grep -q '"GET /small.txt HTTP/1.1" 206 3 ' "$work/access.log" || fail "combined format: $(cat "$work/access.log")"
echo "stopped in $elapsed s with status 0; $lines access log lines"
