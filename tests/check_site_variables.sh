#!/usr/bin/env bash
# Site variables set by one jevhost run are read by the next one on the same database file.
set -euo pipefail
jevhost=$1 module=$2
site=$(mktemp -d)
trap 'rm -rf "$site"' EXIT
printf '<jevSet name="visits" scope="site">%s</jevSet>' first > "$site/set.html"
printf '[<jevGet name="visits" scope="site" defaultValue="none">]' > "$site/get.html"
[ "$("$jevhost" render "$site/get.html" --module "$module" --db "$site/data.sqlite")" = "[none]" ]
"$jevhost" render "$site/set.html" --module "$module" --db "$site/data.sqlite" > /dev/null
[ "$("$jevhost" render "$site/get.html" --module "$module" --db "$site/data.sqlite")" = "[first]" ]
[ ! -e "$site/.jevhost" ]  # --db names the file; nothing is written beside the pages
