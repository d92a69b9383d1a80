#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for the given number of
# seconds (default 60), all at once, each from its committed seeds in a work
# corpus of its own. Prints executions and coverage per target; a target that
# crashes leaves its input in build/fuzz/artifacts/<target>/.
# Usage: fuzz/run.sh [seconds] [target ...]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
shift || true
build="$root/build/fuzz"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(scan_stream text_codec load_key check check_file check_strong strong_lines bases_entry
           bases_index release_section normalize signing_parsers ed25519 sha256 pkcs11_uri)
fi

# The preset's own tree, which scripts/test.sh builds too.
cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null

pids=()
for target in "${targets[@]}"; do
  work="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  mkdir -p "$work" "$artifacts"
  cp -n "$root/fuzz/corpus/$target/"* "$work/" 2>/dev/null || true
  if [ "$target" = check_strong ]; then
    cp -n "$root/fuzz/corpus/check/"* "$work/"  # the same input format as check
  fi
  if [ "$target" = signing_parsers ]; then
    cp -n "$root/tests/keys/development.key" "$root/tests/keys/development.pub" "$work/"
  fi
  "$build/fuzz/fuzz_$target" "$work" -max_total_time="$seconds" -print_final_stats=1 \
    -max_len=8192 -timeout=20 -rss_limit_mb=2048 -artifact_prefix="$artifacts/" \
    >"$build/fuzz_$target.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  wait "${pids[$i]}" || status=1
done

printf '%-12s %14s %8s %8s %s\n' target executions cov ft result
for target in "${targets[@]}"; do
  log="$build/fuzz_$target.log"
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | awk '{print $2}' | tail -1)
  last=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -1)
  cov=$(sed -n 's/.*cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.*ft: \([0-9]*\).*/\1/p' <<<"$last")
  result=ok
  if grep -qE 'ERROR: (libFuzzer|AddressSanitizer|UndefinedBehaviorSanitizer)|check failed|runtime error' "$log"; then
    result="FAILED (see $log)"
  fi
  printf '%-12s %14s %8s %8s %s\n' "$target" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$result"
done
exit $status
