#!/usr/bin/env bash
# Builds a Release tree in build-bench/ and prints every benchmark figure.
# Extra arguments go to Google Benchmark (e.g. --benchmark_filter=init).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DMURMELIX_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j 8 --target Murmelix murmelix_bench
exec ./build-bench/murmelix_bench --benchmark_min_time=0.5 "$@"
