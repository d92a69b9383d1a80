#!/usr/bin/env bash
# quarmel-check under Wine on the folders that make_bases writes (under a
# folder whose name holds a character beyond ASCII): after a failed check it
# names the failing base and why, in the library's trace lines and in one
# sentence from its failure record, in text and in its JSON object, which
# must parse; a passing check prints no trace; the exit status tells a failed
# check (1) from a passing one with a name not found (3); an existing
# QNTRACE_FILE is read from where it stood and kept. The check program of
# the build with the development strong key, when given, says that the
# legacy-signed folder lacks the strong triple. Every JSON object it prints
# is validated against the check contract's schema. Its options: --version,
# the release after a passing check, --min-serial, --workers, --keep-going
# (every failing base; the result and the lookups those of the first), -q.
#   check_program_test.sh WORK_DIR MAKE_BASES QUARMEL_CHECK PYTHON3 SCHEMA CHECK_OUTCOMES [STRONG_CHECK]
set -euo pipefail
work=$1 make_bases=$2 check=$3 python=$4 schema=$5 outcomes=$6 strong_check=${7:-}
validator="$(dirname "$0")/validate_check_json.py"
wine_run="$(dirname "$0")/../../scripts/wine-run.sh"
winpath() { printf 'Z:%s' "$(readlink -f "$1" | tr / '\\')"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work"
root=$(mktemp -d "$work/bases-ä.XXXXXX")
trap 'rm -rf "$root"' EXIT
"$wine_run" "$make_bases" "$(winpath "$root")"
bad=$(winpath "$root/bad_size")
good=$(winpath "$root/good")

# Runs the program with the given arguments; sets output and status. Output
# of --json from a check that ran must be what the schema describes.
run() {
  set +e
  output=$("$wine_run" "$check" "$@" | tr -d '\r')
  status=${PIPESTATUS[0]}
  set -e
  case "$status: $* " in
    2:*) ;;
    *" --json "*) printf '%s\n' "$output" | "$python" "$validator" "$schema" "$outcomes" ||
                  fail "--json output outside the schema: $output" ;;
  esac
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
failure = {
    "reason": "base-size", "path": folder + "\\second.dat", "words": "invalid file size",
    "sentence": "The base " + folder + "\\second.dat is not of the size the index lists."}
assert report["failure"] == failure and report["failures"] == [failure], report
assert report["meaning"] == "a base\x27s size differs from the index" and report["release"] is None, report
assert report["lookups"] == [
    {"name": "first.dat", "result": 0, "path": folder + "\\first.dat"},
    {"name": "second.dat", "result": -9, "path": None},
    {"name": sys.argv[2], "result": -9, "path": None}], report
' "$bad" "$odd" || fail "unexpected JSON: $output"

run "$good" first.dat
[ "$status" = 0 ] || fail "passing check exited $status"
[ "$output" = "check $good: 0 (every listed base passed)
release: none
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
# The version and the keys; the release after a passing check, as text and
# as numbers; the host's minimum serial.
run --version
[ "$status" = 0 ] || fail "--version exited $status"
grep -qxE 'quarmel-check [0-9]+\.[0-9]+\.[0-9]+' <<<"${output%%$'\n'*}" || fail "--version printed: $output"
grep -qxE 'keys: [A-Za-z0-9_-]{22}' <<<"$output" || fail "--version printed: $output"
released=$(winpath "$root/release")
run "$released" FIRST.DAT
[ "$status" = 0 ] || fail "the release folder exited $status"
[ "$output" = "check $released: 0 (every listed base passed)
release: serial 4294967301, expires 2099-01-01T00:00:00Z
FIRST.DAT: $released\\first.dat" ] || fail "the release folder printed: $output"
run --json "$released"
printf '%s\n' "$output" | "$python" -c '
import json, sys
report = json.load(sys.stdin)
assert report["release"] == {"serial": 4294967301, "expires": "2099-01-01T00:00:00Z"}, report
' || fail "unexpected release in JSON: $output"
for case in "4294967301|0|" "4294967302|1|index-stale" "x|2|" "18446744073709551616|2|"; do
  IFS='|' read -r minimum expected reason <<<"$case"
  run --json --min-serial "$minimum" "$released"
  [ "$status" = "$expected" ] || fail "--min-serial $minimum exited $status: $output"
  [ -z "$reason" ] || grep -qF "\"reason\": \"$reason\"" <<<"$output" || fail "--min-serial $minimum: $output"
done

# The worker count changes nothing a host sees; a count that does not read
# is a usage error.
run "$bad" first.dat
default=$output
for workers in 1 4; do
  run --workers "$workers" "$bad" first.dat
  [ "$status" = 1 ] && [ "$output" = "$default" ] || fail "--workers $workers printed: $output"
done
run --workers -1 "$bad"
[ "$status" = 2 ] || fail "--workers -1 exited $status"

# -q: nothing for a passing check, only what failed otherwise.
for case in "0||$good first.dat" "3|missing.dat: not found|$good first.dat missing.dat" \
            "1|failed: The base $bad\\second.dat is not of the size the index lists.|$bad first.dat"; do
  IFS='|' read -r expected line arguments <<<"$case"
  read -ra words <<<"$arguments"
  run -q "${words[@]}"
  [ "$status" = "$expected" ] || fail "-q $arguments exited $status"
  if [ -z "$line" ]; then
    [ -z "$output" ] || fail "-q $arguments printed: $output"
  else
    grep -qxF "$line" <<<"$output" || fail "-q $arguments printed: $output"
    ! grep -q "^first.dat: " <<<"$output" || fail "-q $arguments printed what passed: $output"
  fi
done

# --keep-going: two failing bases, the first signed wrongly; every failure
# is reported, the result and the lookups stay those of the first.
cp -r "$root/bad_size" "$root/two_bad"
"$python" -c 'import sys; p = sys.argv[1]; b = bytearray(open(p, "rb").read()); b[0] ^= 1; open(p, "wb").write(b)' \
  "$root/two_bad/first.dat"
two=$(winpath "$root/two_bad")
run --json "$two" first.dat
first_only=$output
run --json --keep-going "$two" first.dat
[ "$status" = 1 ] || fail "--keep-going exited $status"
printf '%s\n%s\n' "$first_only" "$output" | "$python" -c '
import json, sys
folder = sys.argv[1]
first, every = (json.loads(line) for line in sys.stdin)
signature = {"reason": "base-signature", "path": folder + "\\first.dat", "words": "invalid file sign",
             "sentence": first["failure"]["sentence"]}
size = {"reason": "base-size", "path": folder + "\\second.dat", "words": "invalid file size",
        "sentence": "The base " + folder + "\\second.dat is not of the size the index lists."}
assert first["failures"] == [signature] and first["failure"] == signature, first
assert every["failures"] == [signature, size] and every["failure"] == signature, every
for report in (first, every):
    assert report["result"] == -6, report
    assert report["lookups"] == [{"name": "first.dat", "result": -9, "path": None}], report
' "$two" || fail "unexpected --keep-going JSON: $first_only / $output"
run --keep-going "$two"
[ "$(grep -c '^failed: ' <<<"$output")" = 2 ] || fail "--keep-going printed: $output"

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
