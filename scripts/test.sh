#!/usr/bin/env bash
# Builds and runs every test: the native preset (portable code under
# AddressSanitizer and UBSan) and the win32 preset (the product under Wine, in
# both Windows families). Prints CTest's summaries; exits non-zero on any
# failure.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || exit 1

status=0
for preset in native win32; do
  echo "=== $preset"
  if cmake --preset "$preset" >"build-$preset-configure.log" 2>&1 || { cat "build-$preset-configure.log"; false; }; then
    rm -f "build-$preset-configure.log"
    cmake --build --preset "$preset" || { status=1; continue; }
    ctest --preset "$preset" || status=1
  else
    status=1
  fi
done
exit $status
