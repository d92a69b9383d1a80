#!/usr/bin/env bash
# Runs the bash completion of quarmel-sign as bash would, on a table of
# command lines, and compares what it offers. Exits 77 (skipped) where the
# bash-completion framework is missing.
#   check_completion.sh COMPLETION SCRATCH_DIR
set -uo pipefail
completion=$1 scratch=$2
framework=/usr/share/bash-completion/bash_completion
[ -r "$framework" ] || { echo "bash-completion not installed: skipped"; exit 77; }
# shellcheck disable=SC1090
source "$framework"
source "$completion"
rm -rf "$scratch" && mkdir -p "$scratch/bases" && cd "$scratch" || exit 1
touch publisher.key publisher.pub publisher.pub.txt notes.txt

# Offers for the command line typed so far (the cursor at its end).
offers() {
  COMP_LINE="quarmel-sign $1"
  COMP_POINT=${#COMP_LINE}
  read -ra COMP_WORDS <<<"$COMP_LINE"
  [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _quarmel_sign quarmel-sign "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//'
}

# Folders are offered beside matching files, to walk into.
status=0
while IFS='|' read -r line expected; do
  actual=$(offers "$line")
  [ "$actual" = "$expected" ] || { echo "'quarmel-sign $line': offered '$actual', expected '$expected'" >&2; status=1; }
done <<'TABLE'
|--help --version check index info keygen params passwd pubkey sign verify
ver|verify
index --si|--sign-bases
index --s|--serial --sign-bases --strong-key --strong-passphrase-file
sign -k |bases publisher.key
index --strong-key |bases publisher.key
verify --strong-key |bases publisher.pub publisher.pub.txt
verify --key |bases publisher.pub publisher.pub.txt
index -k publisher.key |bases
info |bases notes.txt publisher.key publisher.pub publisher.pub.txt
keygen --out |
index --d|--dry-run
index --a|--allow-empty
index --exclude |
verify --r|--recursive
index --serial |
index --e|--exclude --expires
keygen --pk|--pkcs11 --pkcs11-module
keygen --pkcs11 |pkcs11:
pubkey |bases publisher.key
pub|pubkey
check --strong-key |bases publisher.pub publisher.pub.txt
check |bases
check --l|--list
check -k publisher.pub bases |
index --old-key |bases publisher.pub publisher.pub.txt
index --n|--no-release
sign --rem|--remove-key
sign --remove-key |bases publisher.pub publisher.pub.txt
sign --strong-passphrase-file |bases notes.txt publisher.key publisher.pub publisher.pub.txt
TABLE
[ $status = 0 ] && echo "completion offers what was expected"
exit $status
