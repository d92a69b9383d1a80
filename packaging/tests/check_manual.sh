#!/usr/bin/env bash
# The manual page is well-formed (groff with every warning on reports
# nothing) and keeps up with the program: every command that --help lists
# has its section, every option of a command's --help is described in that
# section and offered by the bash completion, and the page describes no
# command or option that the program no longer has.
#   check_manual.sh TOOL MANUAL_PAGE COMPLETION
set -euo pipefail
tool=$1 page=$2 completion=$3
status=0
fail() { echo "$*" >&2; status=1; }

warnings=$(groff -z -man -ww "$page" 2>&1) || fail "groff failed on $page"
[ -z "$warnings" ] || fail "groff warns about $page: $warnings"
if command -v man >/dev/null; then
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man -l failed on $page"
  [ -z "$warnings" ] || fail "man -l warns about $page: $warnings"
fi
bash -n "$completion" || fail "$completion is not valid bash"

# The page's text with groff's escaped hyphens plain, one section at a time.
plain=$(sed 's/\\-/-/g' "$page")
section() { awk -v name="$1" '/^\.S[SH] /{on = ($0 == ".SS " name)} on' <<<"$plain"; }
options_of() { grep -oE '(^|[][ ,|(])--?[A-Za-z][A-Za-z0-9-]*' | sed 's/^[][ ,|(]//' | sort -u; }

help=$("$tool" --help)
commands=$(grep -oE '^  [a-z]+ ' <<<"$help" | tr -d ' ')
[ -n "$commands" ] || fail "no command found in the output of $tool --help"
for option in $(options_of <<<"$help"); do
  grep -qE -- "(^|[^A-Za-z0-9-])$option([^A-Za-z0-9-]|$)" <<<"$plain" || fail "the page does not mention $option"
done
for command in $commands; do
  text=$(section "$command")
  [ -n "$text" ] || { fail "the page has no section for the command $command"; continue; }
  grep -qE "(^| )$command( |$)" "$completion" || fail "the completion does not offer $command"
  for option in $(options_of < <("$tool" "$command" --help)); do
    [ "$option" = --help ] || [ "$option" = -h ] && continue
    grep -qE -- "(^|[^A-Za-z0-9-])$option([^A-Za-z0-9-]|$)" <<<"$text" ||
      fail "the page's section $command does not describe $option"
    grep -qE -- "^ *([a-z]+ \| )*$command( \| [a-z]+)*\) .*(\"| )$option( |\")" "$completion" ||
      fail "the completion does not offer $option for $command"
  done
done
# The overview of --help lists each command's options from the same table
# as the command's own help: the two synopses name the same options.
for command in $commands; do
  overview=$(awk -v name="$command" '/^  [a-z]+ /{on = ($1 == name)} /^  --version/{on = 0} on' <<<"$help" | options_of)
  own=$("$tool" "$command" --help | awk 'NR == 1 || (on && /^ /) {on = 1; print; next} {exit}' | options_of)
  [ "$overview" = "$own" ] ||
    fail "$tool --help lists for $command: $(echo $overview); its own help: $(echo $own)"
done
# And the other way: the page describes no command or option that is gone.
page_commands=$(awk '/^\.SH /{on = ($0 == ".SH COMMANDS")} on && /^\.SS /{print $2}' <<<"$plain")
for command in $page_commands; do
  grep -qxF "$command" <<<"$commands" || { fail "the page describes $command, which --help does not list"; continue; }
  known=$("$tool" "$command" --help | options_of)
  for option in $(section "$command" | awk 'tag {print; tag = 0} /^\.TP/ {tag = 1}' | options_of); do
    grep -qxF -- "$option" <<<"$known" || fail "the page's section $command describes $option, which its --help does not list"
  done
done
[ $status = 0 ] && echo "$page: well-formed, $(echo $commands | wc -w) commands and their options described"
exit $status
