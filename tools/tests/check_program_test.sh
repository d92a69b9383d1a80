#!/usr/bin/env bash
# quarmel-check under Wine on the folders that make_bases writes (under a
# folder whose name holds a character beyond ASCII): after a failed check it
# names the failing base and why, in the library's trace lines and in one
# sentence from its failure record, in text and in its JSON object, which
# must parse; a passing check prints no trace; the exit status tells a failed
# check (1) from a passing one with a name not found (3); an existing
# QNTRACE_FILE is read from where it stood and kept. The check program of
# the build with the development strong key, when given, says that the
# legacy-signed folder lacks the strong triple.
#   check_program_test.sh WORK_DIR MAKE_BASES QUARMEL_CHECK PYTHON3 [STRONG_CHECK]
set -euo pipefail
work=$1 make_bases=$2 check=$3 python=$4 strong_check=${5:-}
wine_run="$(dirname "$0")/../../scripts/wine-run.sh"
winpath() { printf 'Z:%s' "$(readlink -f "$1" | tr / '\\')"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work"
root=$(mktemp -d "$work/bases-ä.XXXXXX")
trap 'rm -rf "$root"' EXIT
"$wine_run" "$make_bases" "$(winpath "$root")"
bad=$(winpath "$root/bad_size")
good=$(winpath "$root/good")

# Runs the program with the given arguments; sets output and status.
run() {
  set +e
  output=$("$wine_run" "$check" "$@" | tr -d '\r')
  status=${PIPESTATUS[0]}
  set -e
}

unset QNTRACE_FILE
run "$bad" first.dat second.dat
expected="check $bad: -7 (a base's size differs from the index)
trace: invalid file size $bad\\second.dat
failed: The base $bad\\second.dat is not of the size the index lists.
first.dat: $bad\\first.dat
second.dat: not found"
[ "$status" = 1 ] || fail "failed check exited $status"
[ "$output" = "$expected" ] || fail "failed check printed:
$output
expected:
$expected"

# A name with a quote, a backslash, a tab and a letter beyond ASCII, which
# the JSON text must escape.
odd=$'a"b\\c\td\u00e9.dat'
run --json "$bad" first.dat second.dat "$odd"
[ "$status" = 1 ] || fail "--json on the failed check exited $status"
printf '%s\n' "$output" | "$python" -m json.tool >/dev/null || fail "not JSON: $output"
printf '%s\n' "$output" | "$python" -c '
import json, sys
folder = sys.argv[1]
report = json.load(sys.stdin)
assert report["folder"] == folder, report
assert report["result"] == -7, report
assert report["trace"] == ["invalid file size " + folder + "\\second.dat"], report
assert report["failure"] == {
    "reason": "base-size", "path": folder + "\\second.dat",
    "sentence": "The base " + folder + "\\second.dat is not of the size the index lists."}, report
assert report["lookups"] == [
    {"name": "first.dat", "result": 0, "path": folder + "\\first.dat"},
    {"name": "second.dat", "result": -9, "path": None},
    {"name": sys.argv[2], "result": -9, "path": None}], report
' "$bad" "$odd" || fail "unexpected JSON: $output"

run "$good" first.dat
[ "$status" = 0 ] || fail "passing check exited $status"
[ "$output" = "check $good: 0 (every listed base passed)
first.dat: $good\\first.dat" ] || fail "passing check printed: $output"
run "$good" first.dat missing.dat
[ "$status" = 3 ] || fail "passing check with a name not found exited $status"
run --help
[ "$status" = 0 ] || fail "--help exited $status"
grep -q '3 the check passed but a NAME was not found' <<<"$output" || fail "--help printed: $output"

# The sentences of failures that the index decides.
no_index=$(winpath "$root/no_index")
run "$no_index"
[ "$(grep '^failed: ' <<<"$output")" = "failed: The folder has no index: $no_index\\zeq.dnx does not exist." ] ||
  fail "no index printed: $output"
run "$(winpath "$root/bad_index")"
grep -qE '^failed: The index .*\\zeq\.dnx does not verify with the built-in key [A-Za-z0-9_-]{22}: ' <<<"$output" ||
  fail "bad index printed: $output"
run --json "$good"
printf '%s\n' "$output" | "$python" -c '
import json, sys
report = json.load(sys.stdin)
assert report["result"] == 0 and report["trace"] == [] and report["lookups"] == [], report
assert report["failure"] is None, report
' || fail "unexpected JSON for the passing check: $output"

# A trace file of the caller's: earlier lines are not taken for this check's.
trace="$root/caller.trace"
printf 'Trace\t0\tQuarmel\tlock file failed C:\\\\stale\\\\old.dat\\n\n' >"$trace"
QNTRACE_FILE=$(winpath "$trace") run "$bad"
[ "$(printf '%s\n' "$output" | grep '^trace: ')" = "trace: invalid file size $bad\\second.dat" ] ||
  fail "with QNTRACE_FILE set, printed: $output"
grep -q '^Trace	0	Quarmel	invalid file size' "$trace" || fail "the caller's trace file lost its lines"
if [ -n "$strong_check" ]; then
  set +e
  output=$("$wine_run" "$strong_check" "$good" | tr -d '\r')
  status=${PIPESTATUS[0]}
  set -e
  [ "$status" = 1 ] || fail "the strong build's check of a legacy folder exited $status"
  grep -qE '^failed: The index .* This DLL also requires a strong triple of its strong key [A-Za-z0-9_-]{22},' <<<"$output" ||
    fail "the strong build printed: $output"
fi
echo "quarmel-check reports the failing base"
