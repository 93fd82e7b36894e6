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
expect 2 "unknown option --frobnicate" -- "$jevhost" render "$site/page.html" --frobnicate
expect 2 "needs a value" -- "$jevhost" render "$site/page.html" --query
expect 2 "needs NAME=VALUE" -- "$jevhost" render "$site/page.html" --cgi novalue
expect 2 "unknown command" -- "$jevhost" paint "$site/page.html"
expect 2 "needs a PAGE" -- "$jevhost" render
expect 1 "no action named" -- "$jevhost" action nosuch --module "$module" --site "$site" --db "$site/db"
expect 0 "jevhost render PAGE" -- "$jevhost" --help
