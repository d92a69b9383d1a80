#!/usr/bin/env bash
# Checks the export and import tables of the built quarmel.dll: exactly the
# four exports, imports from the allowed DLLs only, and a resource section
# (the version resource).
#   check_dll_tables.sh OBJDUMP DLL
set -euo pipefail
objdump=$1 dll=$2
tables=$("$objdump" -p "$dll")

exports=$(printf '%s\n' "$tables" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | sort)
expected_exports=$(printf '%s\n' Quarmel_Done Quarmel_GetFullFileName Quarmel_Init \
  Quarmel_LockAndCheckContext | sort)
if [ "$exports" != "$expected_exports" ]; then
  echo "unexpected exports of $dll:" >&2
  printf '%s\n' "$exports" >&2
  exit 1
fi

imports=$(printf '%s\n' "$tables" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
for name in $imports; do
  case "$name" in
    kernel32.dll|msvcrt.dll|qntrace.dll) ;;
    *) echo "$dll imports $name, which is not allowed" >&2; exit 1 ;;
  esac
done
printf '%s\n' "$imports" | grep -qx qntrace.dll || { echo "$dll does not import qntrace.dll" >&2; exit 1; }
"$objdump" -h "$dll" | grep -q '\.rsrc' || { echo "$dll carries no version resource" >&2; exit 1; }
echo "exports: $(echo $exports); imports: $(echo $imports)"
