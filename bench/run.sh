#!/usr/bin/env bash
# Builds and runs every benchmark, then prints the table and writes it to
# $QUARMEL_BENCH_DIR/results.md (default build/bench/results.md).
#
#   bash bench/run.sh
#
# Builds the native-release preset (sign_bench, strong_bench, quarmel-sign)
# and a win32 build with the benchmark programs (the DLL, bases_check_host.exe,
# sha0_throughput.exe, strong_throughput.exe, commitment_throughput.exe,
# base_check_costs.exe) and one with the development
# strong key built in (the DLL and bases_check_host.exe), generates the signed
# bases folders under
# $QUARMEL_BENCH_DIR/data once (about 600 MiB; kept for later runs), and
# measures: every figure as min / median of repeated runs, the i686 hash and
# signature figures in 10 fresh processes each, the targets' ratios side by
# side, and the scaling charts (PNG) beside results.md. scripts/setup.sh
# --bench first installs whatever Debian packages are missing (Google
# Benchmark, OpenSSL, Wine, mingw-w64, and for the bench alone minisign and
# Debian's python3 with matplotlib, which this script runs by its path).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --bench >&2
out=${QUARMEL_BENCH_DIR:-build/bench}
mkdir -p "$out"

echo "bench: building the native-release benchmarks in $out/native" >&2
cmake --preset native-release -B "$out/native" >/dev/null
cmake --build "$out/native" --target sign_bench strong_bench quarmel-sign >/dev/null

echo "bench: building the win32 benchmark programs in $out/win32" >&2
cmake --preset win32 -B "$out/win32" -DQUARMEL_BUILD_BENCH=ON >/dev/null
cmake --build "$out/win32" --target quarmel sha0_throughput strong_throughput commitment_throughput bases_check_host \
  file_read_costs base_check_costs >/dev/null

echo "bench: building the DLL with the development strong key in $out/win32-strong" >&2
cmake --preset win32 -B "$out/win32-strong" -DQUARMEL_BUILD_BENCH=ON -DQUARMEL_BUILD_TESTS=OFF \
  -DQUARMEL_STRONG_KEY="$PWD/tests/keys/development-strong.pub" >/dev/null
cmake --build "$out/win32-strong" --target quarmel bases_check_host >/dev/null

exec /usr/bin/python3 bench/report.py --out "$out"
