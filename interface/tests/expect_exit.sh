#!/usr/bin/env bash
# Runs a program and passes when it exits with the expected status and its
# output (stdout and stderr) has a line that matches the pattern.
#
#   expect_exit.sh STATUS PATTERN PROGRAM [ARGS...]
set -uo pipefail
status=$1 pattern=$2
shift 2
output=$("$@" 2>&1)
actual=$?
printf '%s\n' "$output"
if [ "$actual" -ne "$status" ]; then
  echo "expect_exit: exit status $actual, expected $status" >&2
  exit 1
fi
if ! printf '%s\n' "$output" | tr -d '\r' | grep -Eq -- "$pattern"; then
  echo "expect_exit: no line matches: $pattern" >&2
  exit 1
fi
