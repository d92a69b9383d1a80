#!/usr/bin/env bash
# Builds and runs every test: the native preset (portable code under
# AddressSanitizer and UBSan), the win32 preset (the product under Wine, in
# both Windows families) and the fuzz preset's replay of the committed fuzz
# seeds and regression inputs. Prints CTest's summaries; exits non-zero on
# any failure.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || exit 1

wine_servers() { bash scripts/wine-servers.sh "$1" build/win32 build/win32/bin/quarmel-check.exe; }

status=0
mkdir -p build
for preset in native win32 fuzz; do
  echo "=== $preset"
  log="build/configure-$preset.log"
  if ! cmake --preset "$preset" >"$log" 2>&1; then
    cat "$log"
    status=1
    continue
  fi
  cmake --build --preset "$preset" || { status=1; continue; }
  if [ "$preset" = fuzz ]; then
    ctest --test-dir build/fuzz/fuzz --output-on-failure || status=1
  elif [ "$preset" = win32 ]; then
    # The prefixes' servers up for the whole run, and down after it however
    # it ends.
    trap 'wine_servers stop' EXIT
    wine_servers start
    ctest --preset "$preset" || status=1
    wine_servers stop
    trap - EXIT
  else
    ctest --preset "$preset" || status=1
  fi
done
exit $status
