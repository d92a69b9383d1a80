#!/usr/bin/env bash
# Runs a Windows program under Wine in a prefix that belongs to the build.
#
#   wine-run.sh PROGRAM.exe [ARGS...]
#
# Environment:
#   QUARMEL_WINE_FAMILY  "nt" (default) or "win98": win98 runs the program in
#                        a second prefix where Wine reports the older Windows
#                        family for it (AppDefaults\<exe>\Version = win98).
#   QUARMEL_WINE_ROOT    folder that holds the prefixes; defaults to the
#                        nearest build folder above the program (the one with
#                        CMakeCache.txt), else $XDG_CACHE_HOME/quarmel-wine
#                        (~/.cache/quarmel-wine): never the program's own
#                        folder, which may be an unpacked kit.
set -euo pipefail

prog=$1; shift
[ -f "$prog" ] || { echo "wine-run: no such program: $prog" >&2; exit 127; }
prog=$(readlink -f "$prog")

family=${QUARMEL_WINE_FAMILY:-nt}
case "$family" in nt|win98) ;; *) echo "wine-run: unknown family $family" >&2; exit 2 ;; esac

root=${QUARMEL_WINE_ROOT:-}
if [ -z "$root" ]; then
  d=$(dirname "$prog")
  while [ "$d" != "/" ] && [ ! -f "$d/CMakeCache.txt" ]; do d=$(dirname "$d"); done
  if [ -f "$d/CMakeCache.txt" ]; then root=$d; else root=${XDG_CACHE_HOME:-$HOME/.cache}/quarmel-wine; fi
fi

export WINEPREFIX="$root/wine-$family"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win32
unset DISPLAY

# First use makes the prefix; a lock keeps parallel tests from racing on it.
mkdir -p "$root"
exec 9>"$root/.wine-$family.lock"
flock 9
if [ ! -f "$WINEPREFIX/.quarmel-ready" ]; then
  rm -rf "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
  touch "$WINEPREFIX/.quarmel-ready"
fi
if [ "$family" = win98 ]; then
  exe=$(basename "$prog")
  marker="$WINEPREFIX/.appdefaults-$exe"
  if [ ! -f "$marker" ]; then
    wine reg add "HKCU\\Software\\Wine\\AppDefaults\\$exe" /v Version /d win98 /f >/dev/null 2>&1
    touch "$marker"
  fi
fi
# A server that outlives its last client by a while serves the next test:
# a client that connects to a server just then shutting down for idleness
# fails with "recvmsg: Connection reset by peer". When a server already runs
# this start finds it and ends.
wineserver -p30 </dev/null >/dev/null 2>&1 || true
flock -u 9
exec 9>&-

exec wine "$prog" "$@"
