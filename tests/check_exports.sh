#!/usr/bin/env bash
# The module library exports ProcessJEVRequest and no other symbol.
set -euo pipefail
exported=$(nm -D --defined-only "$1" | awk '{print $3}' | sort -u)
if [ "$exported" != "ProcessJEVRequest" ]; then
  echo "expected ProcessJEVRequest alone, found:" >&2
  echo "$exported" >&2
  exit 1
fi
