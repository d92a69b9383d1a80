#!/usr/bin/env bash
# quarmel-sign with its strong key in a token: a SoftHSM2 token made in a
# scratch folder for this run; a key pair made in the token, a folder indexed
# and a file signed through the address and checked natively; a key made by
# pkcs11-tool taken through pubkey; and the refusals (wrong PIN, missing
# token or object, an RSA key, a label already taken), each exit 2 with
# nothing written. Given the check program of the build that carries the
# development strong TEST KEY, that key is put into the token and the
# library must accept what the token signed.
#   pkcs11_token_test.sh WORK_DIR QUARMEL_SIGN IMPORT_KEY SOURCE_DIR [STRONG_CHECK]
# Exits 77 (skipped) when the tool or SoftHSM2 is missing.
set -euo pipefail
work=$1 tool=$2 import=$3 source=$4 strong_check=${5:-}
module=/usr/lib/softhsm/libsofthsm2.so
[ -x "$tool" ] || { echo "skipped: $tool is not built (cmake --build --preset native)"; exit 77; }
[ -x "$import" ] || { echo "skipped: $import is not built"; exit 77; }
for need in softhsm2-util pkcs11-tool; do
  command -v "$need" >/dev/null || { echo "skipped: $need missing (bash scripts/setup.sh)"; exit 77; }
done
[ -r "$module" ] || { echo "skipped: $module missing (bash scripts/setup.sh)"; exit 77; }
keys="$source/tests/keys"
winpath() { printf 'Z:%s' "$(readlink -f "$1" | tr / '\\')"; }
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

mkdir -p "$work"
root=$(mktemp -d "$work/token.XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir "$root/tokens"
export SOFTHSM2_CONF="$root/softhsm2.conf"
echo "directories.tokendir = $root/tokens" >"$SOFTHSM2_CONF"
pin=246810
softhsm2-util --init-token --free --label quarmel-test --so-pin 13579111 --pin "$pin" >/dev/null
export QUARMEL_PKCS11_MODULE=$module
# The module's own leak is not the tool's (see the suppressions file).
export LSAN_OPTIONS="suppressions=$source/tools/tests/softhsm2.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export ASAN_OPTIONS="fast_unwind_on_malloc=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
p11() { pkcs11-tool --module "$module" --token-label quarmel-test --login --pin "$pin" "$@"; }
token="pkcs11:token=quarmel-test"
printf '%s\n' "$pin" >"$root/pin"
chmod 600 "$root/pin"

# A pair made in the token: only the public record files are written, and
# the private key is sensitive and never extractable.
"$tool" keygen --strong --pkcs11 "$token;object=release?pin-source=file:$root/pin" -o "$root/release" \
  >"$root/keygen.out" || fail "keygen in the token"
[ -s "$root/release.pub" ] && [ -s "$root/release.pub.txt" ] || fail "keygen wrote no public record"
[ ! -e "$root/release.key" ] || fail "keygen wrote a private key file"
grep -q '^strong key identifier: ' "$root/keygen.out" || fail "keygen named no identifier"
objects=$(p11 --list-objects --type privkey 2>/dev/null)
grep -A6 "label: *release" <<<"$objects" | grep -q "never extractable" || fail "the token key is extractable"
grep -A6 "label: *release" <<<"$objects" | grep -q "sensitive" || fail "the token key is not sensitive"

# The folder indexed with the legacy key's file and the token's strong key,
# checked natively; one file signed through the address, verified.
export QUARMEL_PKCS11_PIN=$pin
mkdir "$root/bases"
printf 'first base\n' >"$root/bases/one.dat"
printf 'second base\n' >"$root/bases/two.dat"
"$tool" index -q -k "$keys/development.key" --strong-key "$token;object=release" --sign-bases --serial 1 \
  "$root/bases" >/dev/null 2>&1 || fail "index with the token key"
"$tool" check -k "$keys/development.pub" --strong-key "$root/release.pub" "$root/bases" >/dev/null ||
  fail "check --strong-key of the folder the token signed"
printf 'a file\n' >"$root/file.dat"
"$tool" sign -q -k "$keys/development.key" --strong-key "$token;object=release" "$root/file.dat" \
  2>/dev/null || fail "sign with the token key"
"$tool" verify -q -k "$keys/development.pub" --strong-key "$root/release.pub" "$root/file.dat" ||
  fail "verify of the file the token signed"

# The token chosen by its slot or its serial instead of its label.
slot=$(softhsm2-util --show-slots | awk '/^Slot /{slot = $2} /Label: *quarmel-test/{print slot}')
serial=$(softhsm2-util --show-slots | awk '/Serial number:/{serial = $3} /Label: *quarmel-test/{print serial}')
for address in "pkcs11:slot-id=$slot;object=release" "pkcs11:serial=$serial;object=release;type=private"; do
  rm -f "$root"/chosen.pub*
  "$tool" pubkey -o "$root/chosen" "$address" >/dev/null && cmp -s "$root/chosen.pub" "$root/release.pub" ||
    fail "pubkey $address gave another record"
done

# A key made by another tool, its public record taken with pubkey and
# selected by id.
p11 --keypairgen --key-type EC:edwards25519 --label other --id 0a >/dev/null 2>&1
p11 --keypairgen --key-type rsa:2048 --label rsa --id 0b >/dev/null 2>&1
"$tool" pubkey -o "$root/other" "$token;id=%0a" >/dev/null || fail "pubkey of the key pkcs11-tool made"
printf 'another file\n' >"$root/other.dat"
"$tool" sign -q -k "$keys/development.key" --strong-key "$token;object=other" "$root/other.dat" \
  2>/dev/null || fail "sign with the key pkcs11-tool made"
"$tool" verify -q -k "$keys/development.pub" --strong-key "$root/other.pub" "$root/other.dat" ||
  fail "verify with the record pubkey wrote"

# Refusals: exit 2, a message that names what is wrong, the file unchanged
# and no record written.   PIN | address | message
while IFS='|' read -r case_pin address message; do
  cp "$root/file.dat" "$root/before.dat"
  for command in sign pubkey keygen; do
    set +e
    case $command in
      sign) output=$(QUARMEL_PKCS11_PIN=$case_pin "$tool" sign -q -k "$keys/development.key" \
                       --strong-key "$address" --replace "$root/file.dat" 2>&1) ;;
      pubkey) output=$(QUARMEL_PKCS11_PIN=$case_pin "$tool" pubkey -o "$root/refused" "$address" 2>&1) ;;
      keygen) [ "$message" = "holds no private key" ] && continue
              [ "$message" = "is an RSA key" ] && message="already holds a key"
              output=$(QUARMEL_PKCS11_PIN=$case_pin "$tool" keygen --strong --pkcs11 "$address" \
                         -o "$root/refused" 2>&1) ;;
    esac
    status=$?
    set -e
    [ "$status" = 2 ] || fail "$command $address: exit $status, not 2"
    grep -q -- "$message" <<<"$output" || fail "$command $address: '$message' not in: $output"
    grep -q -- "$case_pin" <<<"$output" && fail "$command $address: the PIN shows in: $output"
    [ ! -e "$root/refused.pub" ] || { fail "$command $address wrote a record"; rm -f "$root"/refused.pub*; }
    cmp -s "$root/file.dat" "$root/before.dat" || fail "$command $address changed the file"
  done
done <<EOF_CASES
97531|$token;object=release|wrong PIN for token quarmel-test
$pin|$token;object=absent|holds no private key
$pin|pkcs11:token=absent;object=release|no token matches
$pin|$token;object=rsa|is an RSA key
$pin|$token;object=release;model=other|no token matches
EOF_CASES

# Modules and options that cannot serve: the same refusal, nothing written.
#   message | arguments of pubkey or keygen
while IFS='|' read -r message arguments; do
  set +e
  # shellcheck disable=SC2086
  output=$("$tool" $arguments 2>&1)
  status=$?
  set -e
  [ "$status" = 2 ] || fail "$arguments: exit $status, not 2"
  grep -q -- "$message" <<<"$output" || fail "$arguments: '$message' not in: $output"
  [ ! -e "$root/refused.pub" ] || { fail "$arguments wrote a record"; rm -f "$root"/refused.pub*; }
done <<EOF_CASES
cannot load the PKCS#11 module $root/none.so|pubkey --pkcs11-module $root/none.so -o $root/refused $token;object=release
is not a PKCS#11 module|pubkey --pkcs11-module libz.so.1 -o $root/refused $token;object=release
give --strong with --pkcs11|keygen --pkcs11 $token;object=new -o $root/refused
drop --passphrase-file|keygen --strong --pkcs11 $token;object=new --passphrase-file $root/pin -o $root/refused
names the module of a strong key in a token|sign -k $keys/development.key --strong-key $keys/development-strong.key --pkcs11-module $module $root/file.dat
names the module of a key in a token|pubkey --pkcs11-module $module -o $root/refused $keys/development-strong.key
invalid PKCS#11 address: unsupported attribute library-version|pubkey -o $root/refused $token;object=release;library-version=1
EOF_CASES
p11 --list-objects 2>/dev/null | grep -q "label: *new" && fail "a refused keygen left a key in the token"

# pin-value works and is warned about; the warning never repeats the PIN.
set +e
output=$(env -u QUARMEL_PKCS11_PIN "$tool" pubkey -o "$root/by-value" "$token;object=release?pin-value=$pin" 2>&1)
status=$?
set -e
[ "$status" = 0 ] || fail "pubkey with pin-value: exit $status: $output"
grep -q "warning: the PIN in the address" <<<"$output" || fail "no warning of pin-value: $output"
grep -q -- "$pin" <<<"$output" && fail "the PIN shows in: $output"
cmp -s "$root/by-value.pub" "$root/release.pub" || fail "pubkey wrote another record than keygen"

# The library that carries the development strong TEST KEY accepts what the
# token signed with that key's private half, put there for this run.
if [ -n "$strong_check" ]; then
  "$import" "$module" "$token;object=development" "$keys/development-strong.key" ||
    fail "import of the development strong TEST KEY"
  mkdir "$root/dll"
  printf 'base for the library\n' >"$root/dll/one.dat"
  printf 'another base\n' >"$root/dll/two.dat"
  "$tool" index -q -k "$keys/development.key" --strong-key "$token;object=development" --sign-bases --serial 1 \
    "$root/dll" >/dev/null 2>&1 || fail "index with the development strong key in the token"
  "$tool" check -k "$keys/development.pub" --strong-key "$keys/development-strong.pub" "$root/dll" \
    >/dev/null || fail "native check of the folder the token signed"
  "$source/scripts/wine-run.sh" "$strong_check" "$(winpath "$root/dll")" >"$root/dll.out" 2>&1 ||
    { cat "$root/dll.out"; fail "the strong DLL refused the folder the token signed"; }
fi

[ "$failures" = 0 ] || { echo "$failures failures" >&2; exit 1; }
echo "token tests passed"
