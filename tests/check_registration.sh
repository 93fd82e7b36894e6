#!/usr/bin/env bash
# jevhost loads the module at run time and prints its 32 tags and 2 actions.
set -euo pipefail
output=$("$1" registration --module "$2")
grep -q "^module name      Ostrel Module$" <<<"$output"
[ "$(grep -c '^tag ' <<<"$output")" -eq 32 ]
[ "$(grep -c '^action ' <<<"$output")" -eq 2 ]
grep -q "^initialisation   succeeded$" <<<"$output"
