#!/usr/bin/env bash
# The rooms check on a small tree with one fault of each kind: it must name
# each of them and exit 1, and pass the same tree once they are mended.
#
#   check_rooms_test.sh PYTHON CHECK_ROOMS WORK_FOLDER
set -uo pipefail
python=$1 check=$2 work=$3
tree="$work/rooms-check-tree"
rm -rf "$tree"
mkdir -p "$tree/alpha/internal" "$tree/beta" "$tree/gamma" "$tree/alpha/tests"
echo '#pragma once' >"$tree/alpha/internal/alpha_internal.h"
echo '#pragma once' >"$tree/alpha/alpha.h"
echo '#include "gamma.h"' >"$tree/beta/beta.h"
echo '#include "beta.h"' >"$tree/gamma/gamma.h"
printf '#include "alpha_internal.h"\n#include "beta.h"\n' >"$tree/gamma/gamma.cpp"
# A test may look inside the room it tests.
echo '#include "alpha_internal.h"' >"$tree/alpha/tests/alpha_test.cpp"
echo 'target_include_directories(gamma PRIVATE "${CMAKE_SOURCE_DIR}/alpha")' >"$tree/gamma/CMakeLists.txt"

fail() { echo "check_rooms_test: $*" >&2; exit 1; }
output=$("$python" "$check" "$tree")
[ $? -eq 1 ] || fail "a tree with faults passed"
echo "$output"
grep -q "^gamma/gamma.cpp: includes alpha/internal/alpha_internal.h, an internal header of alpha$" \
  <<<"$output" || fail "the internal include is not named"
grep -q "^circle of rooms: beta, gamma$" <<<"$output" || fail "the circle is not named"
grep -q "^gamma/CMakeLists.txt: borrows include directories" <<<"$output" ||
  fail "the borrowed include directory is not named"
grep -q "alpha/tests" <<<"$output" && fail "a test's look inside its room is taken for a fault"

echo '#pragma once' >"$tree/beta/beta.h"
echo '#include "alpha.h"' >"$tree/gamma/gamma.cpp"
echo 'target_link_libraries(gamma PRIVATE alpha)' >"$tree/gamma/CMakeLists.txt"
"$python" "$check" "$tree" || fail "the mended tree fails"
rm -rf "$tree"
