#!/usr/bin/env bash
# No release carries a TEST KEY of tests/keys, under any name: the release
# preset, given byte copies of every one of them kept elsewhere, refuses to
# configure and names each copy. A build that carries one says so in the
# version resource of its DLL ("-testkey" in the file version, a comment).
#   check_test_keys.sh SOURCE_DIR SCRATCH_DIR CACHE_FILE BUILD_DLL [TEST_KEY_DLL...]
set -euo pipefail
source=$1 scratch=$2 cache=$3
shift 3
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

rm -rf "$scratch" && mkdir -p "$scratch/elsewhere"
cp "$source/tests/keys/development.pub" "$scratch/elsewhere/publisher.pub"
cp "$source/tests/keys/rotation-test.pub" "$scratch/elsewhere/publisher-2028.pub"
cp "$source/tests/keys/development-strong.pub" "$scratch/elsewhere/publisher-strong.pub"
set +e
output=$(cd "$source" && cmake --preset release -B "$scratch/build" \
  -DQUARMEL_BUILTIN_KEY="$scratch/elsewhere/publisher.pub;$scratch/elsewhere/publisher-2028.pub" \
  -DQUARMEL_STRONG_KEY="$scratch/elsewhere/publisher-strong.pub" 2>&1)
configured=$?
set -e
[ $configured != 0 ] || fail "the release preset configured with copies of the test keys"
flat=$(tr -d '\n' <<<"$output" | tr -s ' ')
for pair in publisher.pub:development.pub publisher-2028.pub:rotation-test.pub \
  publisher-strong.pub:development-strong.pub; do
  copy=${pair%%:*} key=${pair#*:}
  grep -qF "$scratch/elsewhere/$copy (a copy of the TEST KEY tests/keys/$key)" <<<"$flat" ||
    fail "the refusal does not name $copy as a copy of $key: $output"
done

# What the DLLs say: the build's own (QUARMEL_CARRIES_TEST_KEY) and those
# always linked with the test keys.
# ASCII text as the resource holds it: UTF-16LE, each character and a zero byte.
utf16() { sed 's/./&\\x00/g' <<<"$1"; }
says_test_key() { grep -qaP -- "$(utf16 -testkey)" "$1" && grep -qaP -- "$(utf16 'Carries a TEST KEY')" "$1"; }
own=$1
shift
if grep -qx 'QUARMEL_CARRIES_TEST_KEY:INTERNAL=ON' "$cache"; then
  says_test_key "$own" || fail "$own carries a test key and does not say so in its version resource"
elif grep -qx 'QUARMEL_CARRIES_TEST_KEY:INTERNAL=OFF' "$cache"; then
  ! says_test_key "$own" || fail "$own carries no test key and says it does"
else
  fail "$cache has no QUARMEL_CARRIES_TEST_KEY"
fi
for dll in "$@"; do
  says_test_key "$dll" || fail "$dll carries test keys and does not say so in its version resource"
done
[ $status = 0 ] && echo "test keys refused under other names; the DLLs say what they carry"
exit $status
