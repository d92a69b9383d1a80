#!/usr/bin/env bash
# Passes when the DLL's symbol table, read with nm, lists the given present
# symbol (so that a stripped DLL or a failing nm fails) and no symbol that
# contains one of the absent names.
#
#   check_dll_symbols.sh NM DLL PRESENT ABSENT...
set -uo pipefail
nm=$1 dll=$2 present=$3
shift 3
if ! symbols=$("$nm" -C "$dll"); then
  echo "check_dll_symbols: $nm cannot read $dll" >&2
  exit 1
fi
if ! grep -qF -- "$present" <<<"$symbols"; then
  echo "check_dll_symbols: $dll lists no $present: no symbol table to judge" >&2
  exit 1
fi
status=0
for name in "$@"; do
  if found=$(grep -F -- "$name" <<<"$symbols"); then
    echo "check_dll_symbols: $dll carries $name:" >&2
    echo "$found" >&2
    status=1
  fi
done
exit $status
