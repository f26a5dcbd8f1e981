#!/usr/bin/env bash
# What --assess adds to the wall time of a six-voice run on 58 s of speech.
#
#   bench/assess_cost.sh [BUILD_DIR] [ROUNDS]
#
# Makes the input (examples/speech.wav seven times over, with sox) in a
# temporary folder, then times `murmelix process IN OUT -p density=6 -q` with
# and without --assess, alternating, ROUNDS times each (15 unless given):
# pinned to one core with taskset, then unpinned. Prints the median wall times
# and how much --assess adds. Needs sox, taskset and a built murmelix
# (BUILD_DIR defaults to build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
rounds="${2:-15}"
murmelix="$build/murmelix"
[[ -x "$murmelix" ]] || { echo "no murmelix in $build: build it first" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
speech="$root/examples/speech.wav"
sox "$speech" "$speech" "$speech" "$speech" "$speech" "$speech" "$speech" "$work/in.wav"

# The core to pin to: the last one this process may run on.
core="$(taskset -cp $$ | sed 's/.*: //' | tr ',' '\n' | tail -1 | sed 's/.*-//')"

source "$root/bench/timing.sh"

measure() {
    local label="$1"
    shift
    local plain="$work/plain.txt" assessed="$work/assessed.txt"
    : >"$plain"
    : >"$assessed"
    "$@" "$murmelix" process "$work/in.wav" "$work/out.wav" -p density=6 -q >/dev/null  # warm up
    for ((r = 0; r < rounds; ++r)); do
        wall "$@" "$murmelix" process "$work/in.wav" "$work/out.wav" -p density=6 -q >>"$plain"
        wall "$@" "$murmelix" process "$work/in.wav" "$work/out.wav" -p density=6 -q --assess \
            >>"$assessed"
    done
    local p a
    p=$(median <"$plain")
    a=$(median <"$assessed")
    awk -v l="$label" -v p="$p" -v a="$a" -v n="$rounds" 'BEGIN {
        printf "%-22s without --assess %.3f s, with %.3f s (medians of %d): --assess adds %.0f %%\n",
               l, p, a, n, 100 * (a - p) / p }'
}

echo "murmelix process (58 s of speech) -p density=6 -q, $(nproc) cores here"
measure "pinned to core $core:" taskset -c "$core"
measure "unpinned:" env
