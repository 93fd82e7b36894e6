#!/usr/bin/env bash
# The 32-bit Windows DLL exports ProcessJEVRequest alone, undecorated, and the function is
# __stdcall (its internal name carries the @4 of one pointer argument).
set -euo pipefail
dll=$1
objdump=i686-w64-mingw32-objdump
exports=$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/\[/ && NR > 1 {print $NF}')
if [ "$exports" != "ProcessJEVRequest" ]; then
  echo "expected ProcessJEVRequest alone in the export table, found: $exports" >&2
  exit 1
fi
symbols=$("$objdump" -d "$dll")
grep -q '<_ProcessJEVRequest@4>:' <<<"$symbols" || { echo "ProcessJEVRequest is not __stdcall" >&2; exit 1; }
# The module imports no MinGW runtime DLL.
imports=$("$objdump" -p "$dll" | awk '/DLL Name:/ {print $3}')
if grep -Eiq '^(libgcc|libstdc|libwinpthread)' <<<"$imports"; then
  echo "the DLL imports a MinGW runtime: $imports" >&2
  exit 1
fi
echo "$(basename "$dll") exports ProcessJEVRequest (stdcall)"
