#!/usr/bin/env bash
# Throughput of `murmelix process IN... -o DIR` on a speech corpus, in seconds
# of audio per second, for -j 1, 2, 4, 8 and every usable core, and the speed-up
# over -j 1.
#
#   bench/batch_throughput.sh [BUILD_DIR] [ROUNDS] [OUTPUT_DIR] [-- MURMELIX_OPTIONS...]
#
# Makes the corpus (bench/make_corpus.sh: 256 files of 5 to 60 s, 8320 s of
# audio, enough that every worker of a many-core machine has many files) in
# BUILD_DIR/corpus once, then runs the batch into OUTPUT_DIR
# (default BUILD_DIR/batch-out; give a tmpfs folder such as /dev/shm/x to take
# the disk out) with every -j in turn, ROUNDS times (5 unless given), and
# prints the median wall time of each. Outputs are overwritten in every run,
# each one flushed to disk (fsync) as murmelix always does.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
rounds="${2:-5}"
out="${3:-$build/batch-out}"
shift $(($# < 3 ? $# : 3))
[[ "${1:-}" == "--" ]] && shift
options=("$@")
murmelix="$build/murmelix"
[[ -x "$murmelix" ]] || { echo "no murmelix in $build: build it first" >&2; exit 1; }

source "$root/bench/corpus.sh"
mkdir -p "$out"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

source "$root/bench/timing.sh"

"$murmelix" process "${inputs[@]}" -o "$out" -q "${options[@]}"  # warm up: page cache, outputs exist
for ((r = 0; r < rounds; ++r)); do
    for j in "${jobs[@]}"; do
        wall "$murmelix" process "${inputs[@]}" -o "$out" -j "$j" -q "${options[@]}" >>"$work/j$j"
    done
done

echo "murmelix process: ${#inputs[@]} files, $audio s of audio, into $out; options: ${options[*]:-(defaults)}"
echo "$cores usable cores; medians of $rounds alternating rounds"
printf "%-6s %10s %16s %10s %12s\n" "-j" "wall s" "audio s per s" "speed-up" "per worker"
base=""
for j in "${jobs[@]}"; do
    m=$(median <"$work/j$j")
    rate=$(echo "scale=3; $audio / $m" | bc)
    [[ -z "$base" ]] && base=$rate
    awk -v j="$j" -v m="$m" -v r="$rate" -v b="$base" 'BEGIN {
        printf "%-6s %10.3f %16.0f %10.2f %12.2f\n", j, m, r, r / b, r / b / j }'
done
