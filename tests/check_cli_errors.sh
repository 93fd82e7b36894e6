#!/usr/bin/env bash
# jevhost explains what went wrong and exits non-zero for a missing page, a module it cannot
# load, and bad options; --help exits 0.
set -uo pipefail
jevhost=$1 module=$2
site=$(mktemp -d)
trap 'rm -rf "$site"' EXIT
echo '<p>x</p>' > "$site/page.html"

expect() {  # expect CODE PATTERN -- command...
  local code=$1 pattern=$2; shift 3
  local output status
  output=$("$@" 2>&1); status=$?
  if [ "$status" -ne "$code" ] || ! grep -q -- "$pattern" <<<"$output"; then
    echo "'$*' gave $status, expected $code and '$pattern' in: $output" >&2
    exit 1
  fi
}

expect 1 "page not found" -- "$jevhost" render "$site/missing.html" --module "$module" --db "$site/db"
expect 1 "cannot load module" -- "$jevhost" render "$site/page.html" --module "$site/nothing.so"
expect 2 "not expected: --frobnicate" -- "$jevhost" render "$site/page.html" --frobnicate
expect 2 "required TEXT missing" -- "$jevhost" render "$site/page.html" --query
expect 2 "needs NAME=VALUE" -- "$jevhost" render "$site/page.html" --cgi novalue
expect 2 "subcommand is required" -- "$jevhost" paint "$site/page.html"
expect 2 "PAGE is required" -- "$jevhost" render
expect 1 "no action named" -- "$jevhost" action nosuch --module "$module" --site "$site" --db "$site/db"
expect 0 "render" -- "$jevhost" --help
expect 2 "not in range" -- "$jevhost" serve --port abc
expect 2 "not in range" -- "$jevhost" serve --port 99999
expect 2 "not in range" -- "$jevhost" serve --workers 0
expect 1 "site folder not found" -- "$jevhost" serve --module "$module" --site "$site/missing" --db "$site/db"

# Plain url= file links answer only when the setting allows them.
echo 'plain words' > "$site/plain.txt"
url=$(printf /plain.txt | base64)
served=$(JEV_FILESERVER_PLAIN_URLS=1 "$jevhost" action fileServer --module "$module" --site "$site" --db "$site/db" --query "url=$url" 2>/dev/null)
grep -q '^plain words$' <<<"$served" || { echo "a plain link with the setting on gave: $served" >&2; exit 1; }
refused=$("$jevhost" action fileServer --module "$module" --site "$site" --db "$site/db" --query "url=$url" 2>&1)
! grep -q 'plain words' <<<"$refused" || { echo "a plain link with the setting off gave the file" >&2; exit 1; }
grep -q 'JEV_FILESERVER_PLAIN_URLS' <<<"$refused" || { echo "no warning for the refused plain link: $refused" >&2; exit 1; }

# A port that is taken is reported, not silently replaced: a first server holds it.
"$jevhost" serve --module "$module" --site "$site" --db "$site/db" --port 0 2> "$site/first" &
holder=$!
trap 'kill $holder 2>/dev/null; rm -rf "$site"' EXIT
for _ in $(seq 100); do grep -q serving "$site/first" 2>/dev/null && break; sleep 0.05; done
port=$(sed -n 's|.*on http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$site/first")
expect 1 "Address already in use" -- "$jevhost" serve --module "$module" --site "$site" --db "$site/db2" --port "$port"
