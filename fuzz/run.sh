#!/usr/bin/env bash
# Longer fuzzing session: ./fuzz/run.sh [SECONDS] (default 3600). Builds the fuzzing
# tree build-fuzz/ if needed; new inputs collect in build-fuzz/fuzz/work/corpus,
# crash reproducers in build-fuzz/fuzz/work/artifacts (copy them to fuzz/regressions/).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-3600}
build=build-fuzz
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
    -DMURMELIX_FUZZ=ON -DMURMELIX_SANITIZE=address -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" -j 8 --target murmelix_fuzz
work=$build/fuzz/work
mkdir -p "$work/corpus" "$work/artifacts"
exec "$build/murmelix_fuzz" -max_len=16384 -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
  -max_total_time="$seconds" -artifact_prefix="$work/artifacts/" \
  "$work/corpus" fuzz/corpus fuzz/regressions
