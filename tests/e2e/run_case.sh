#!/usr/bin/env bash
# Renders one end-to-end case through the jevhost program and compares the whole output.
#   run_case.sh JEVHOST MODULE CASE_DIR
# A case folder holds page.html, args (extra options, one per line) and expected (the exact
# standard output, with the case folder's path written as {case}). An optional "command" file
# holds the words before the options (default: render page.html).
set -euo pipefail
jevhost=$1 module=$2 case_dir=$3
export TZ=UTC  # dates in pages and headers do not depend on the machine's zone
cd "$case_dir"
command=(render page.html)
[ -f command ] && mapfile -t command < command
extra=()
if [ -f args ]; then
  while IFS= read -r line || [ -n "$line" ]; do
    [ -n "$line" ] && extra+=("$line")
  done < args
fi
actual=$(mktemp)
database=$(mktemp -u)
trap 'rm -f "$actual" "$database"*' EXIT
here=$(pwd -P)
"$jevhost" "${command[@]}" --module "$module" --site . --db "$database" "${extra[@]}" 2>/dev/null | sed "s|$here|{case}|g" > "$actual"
if ! cmp -s "$actual" expected; then
  echo "output of $(basename "$case_dir") differs from expected:" >&2
  diff -u expected "$actual" >&2 || true
  exit 1
fi
