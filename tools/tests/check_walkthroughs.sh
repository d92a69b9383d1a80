#!/usr/bin/env bash
# Runs the walkthroughs of a document as a publisher would type them: the
# command blocks marked as part of walkthrough NAME (in Markdown a fence
# opened with "```sh walkthrough NAME", in a manual page a ".nf" block after
# the comment line '.\" walkthrough NAME') run in order, in one shell, in an
# empty scratch folder of their own. A document that drifts from the tool
# fails here.
#
# The blocks run as written, with three stand-ins:
# - "cmake --preset release ..." and "cmake --build DIR" link the DLL's own
#   objects with the keys given (the release preset's key checks included,
#   the test keys refused) into DIR/bin, beside quarmel-check.exe;
# - "quarmel-sign check ... FOLDER" is also run as that DLL's
#   quarmel-check.exe under Wine, once one is built, and both must agree;
# - a line ending in "# exits N" must exit with N (a refusal the document
#   shows), every other command with 0.
# Protected keys take their passphrase from QUARMEL_PASSPHRASE, set here.
#   check_walkthroughs.sh SOURCE_DIR QUARMEL_SIGN BUILD_DIR KEY_TABLE_DIR SCRATCH DOCUMENT
# Exits 77 (skipped) when QUARMEL_SIGN, the native preset's tool, is not built.
set -uo pipefail
source=$1 tool=$2 build=$3 table_dir=$4 scratch=$5 document=$6
[ -x "$tool" ] || { echo "skipped: $tool is not built (cmake --build --preset native)"; exit 77; }

# The walkthroughs a document holds, by name, in the order they open.
names() {
  grep -oE '^ *```sh walkthrough [a-z0-9-]+$|^\.\\" walkthrough [a-z0-9-]+$' "$document" | awk '!seen[$NF]++ {print $NF}'
}
# The blocks of walkthrough $1, one after another, with the "# exits N"
# lines rewritten.
extract() {
  case $document in
    *.md)
      awk -v name="$1" '
        match($0, /^ *```sh walkthrough [a-z0-9-]+$/) { on = ($NF == name); indent = index($0, "`") - 1; next }
        on && $0 ~ /^ *```$/ { on = 0; print ""; next }
        on { print substr($0, indent + 1) }' "$document" ;;
    *)
      awk -v name="$1" '
        $0 ~ /^\.\\" walkthrough / { armed = ($NF == name); next }
        armed && $0 == ".nf" { on = 1; armed = 0; next }
        on && $0 == ".fi" { on = 0; print ""; next }
        on { print }' "$document" | sed -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\e/\\/g' ;;
  esac | sed -E 's/^(.*[^ ]) +# exits ([0-9]+)( .*)?$/expect_exit \2 \1/'
}
walkthroughs=$(names)
[ -n "$walkthroughs" ] || { echo "FAIL: $document has no walkthrough block" >&2; exit 1; }
rm -rf "$scratch" && mkdir -p "$scratch" || exit 1
status=0
for name in $walkthroughs; do
  script="$scratch/$name.sh"
  mkdir -p "$scratch/$name"
  cat >"$script" <<PRELUDE
set -euo pipefail
export QUARMEL_PASSPHRASE='walkthrough passphrase'
source_dir='$source' tool='$tool' build='$build' table_dir='$table_dir'
wine_run='$source/scripts/wine-run.sh'
dll_dir=''
legacy_keys='' strong_keys=''
PRELUDE
  cat >>"$script" <<'FUNCTIONS'
expect_exit() {
  local expected=$1 status=0
  shift
  "$@" || status=$?
  [ "$status" = "$expected" ] || { echo "walkthrough: '$*' exited $status, the document says $expected" >&2; return 1; }
}
cmake() {
  if [ "${1:-}" = --preset ]; then
    [ "$2" = release ] || { echo "walkthrough: only the release preset is stood in for" >&2; return 1; }
    local arg legacy_only=''
    legacy_keys='' strong_keys=''
    for arg in "${@:3}"; do
      case $arg in
        -DQUARMEL_BUILTIN_KEY=*) legacy_keys=${arg#*=} ;;
        -DQUARMEL_STRONG_KEY=*) strong_keys=${arg#*=} ;;
        -DQUARMEL_ALLOW_LEGACY_ONLY=ON) legacy_only=1 ;;
        *) echo "walkthrough: the stand-in for cmake --preset release does not take $arg" >&2; return 1 ;;
      esac
    done
    [ -n "$legacy_keys" ] || { echo "walkthrough: a release needs QUARMEL_BUILTIN_KEY" >&2; return 1; }
    [ -n "$strong_keys$legacy_only" ] || { echo "walkthrough: a release needs QUARMEL_STRONG_KEY" >&2; return 1; }
  elif [ "${1:-}" = --build ] && [ $# = 2 ]; then
    [ -n "$legacy_keys" ] || { echo "walkthrough: cmake --build before cmake --preset release" >&2; return 1; }
    command cmake -DSOURCE_DIR="$source_dir" -DOUT_DIR="$table_dir" -DNAME=walkthrough_key_table \
      -DLEGACY="$legacy_keys" -DSTRONG="$strong_keys" -DRELEASE=ON -P "$source_dir/tools/tests/write_key_table.cmake"
    command cmake --build "$build" --target quarmel_walkthrough >/dev/null
    mkdir -p "$2/bin"
    cp "$build/bin/walkthrough/quarmel.dll" "$build/bin/walkthrough/qntrace.dll" \
      "$build/bin/walkthrough/quarmel-check.exe" "$2/bin/"
    dll_dir="$PWD/$2/bin"
  else
    echo "walkthrough: the stand-in does not take cmake $*" >&2
    return 1
  fi
}
quarmel-sign() {
  local status=0
  "$tool" "$@" || status=$?
  if [ "${1:-}" = check ] && [ -n "$dll_dir" ]; then
    local arg folder='' skip=''
    for arg in "${@:2}"; do
      if [ -n "$skip" ]; then skip=''; continue; fi
      case $arg in
        -k | --key | --strong-key) skip=1 ;;
        -*) ;;
        *) folder=$arg; break ;;
      esac
    done
    local dll_status=0
    "$wine_run" "$dll_dir/quarmel-check.exe" "Z:$(readlink -f "$folder" | tr / '\\')" >.dll-check 2>&1 ||
      dll_status=$?
    if [ "$dll_status" != "$status" ]; then
      echo "walkthrough: the DLL's check of $folder exited $dll_status, quarmel-sign check $status:" >&2
      cat .dll-check >&2
      return 3
    fi
  fi
  return $status
}
FUNCTIONS
  extract "$name" >>"$script"
  if (cd "$scratch/$name" && bash "$script"); then
    echo "$document: the walkthrough $name ran as written"
  else
    echo "FAIL: $document: the walkthrough $name stopped (its steps: $script)" >&2
    status=1
  fi
done
exit $status
