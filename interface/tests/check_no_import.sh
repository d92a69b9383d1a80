#!/usr/bin/env bash
# Passes when the DLL's import table, read with objdump, is there and names
# none of the given functions. A failing objdump or an unreadable table fails.
#
#   check_no_import.sh OBJDUMP DLL FUNCTION...
set -uo pipefail
objdump=$1 dll=$2
shift 2
if ! tables=$("$objdump" -p "$dll"); then
  echo "check_no_import: $objdump cannot read $dll" >&2
  exit 1
fi
if ! grep -qi "DLL Name: kernel32.dll" <<<"$tables"; then
  echo "check_no_import: no kernel32 import table in $dll" >&2
  exit 1
fi
status=0
for function in "$@"; do
  if grep -q -- "$function" <<<"$tables"; then
    echo "check_no_import: $dll imports $function" >&2
    status=1
  fi
done
exit $status
