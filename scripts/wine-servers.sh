#!/usr/bin/env bash
# Starts or stops the Wine servers of a build's two prefixes around a test
# run (scripts/test.sh), so that every test finds its prefix's server up: a client that
# connects to a server just then ending for idleness fails with "recvmsg:
# Connection reset by peer". The servers and the system processes they start
# hold no test's output open, since they are started here with none.
#
#   wine-servers.sh start|stop BUILD_DIR PROGRAM.exe
#
# PROGRAM is any program of the build that exits at once (it is run with
# --version) to bring each prefix up.
set -euo pipefail
action=$1 build=$(readlink -f "$2") program=$3
here=$(dirname "$(readlink -f "$0")")

for family in nt win98; do
  prefix="$build/wine-$family"
  case "$action" in
    start)
      # The prefix is made (and waited for) by wine-run.sh's first run.
      QUARMEL_WINE_ROOT="$build" QUARMEL_WINE_FAMILY=$family \
        bash "$here/wine-run.sh" "$program" --version </dev/null >/dev/null 2>&1 || true
      WINEPREFIX="$prefix" wineserver -w || true
      WINEPREFIX="$prefix" wineserver -p </dev/null >/dev/null 2>&1 || true
      QUARMEL_WINE_ROOT="$build" QUARMEL_WINE_FAMILY=$family \
        bash "$here/wine-run.sh" "$program" --version </dev/null >/dev/null 2>&1 || true
      ;;
    stop)
      WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
      ;;
    *) echo "wine-servers: unknown action $action" >&2; exit 2 ;;
  esac
done
