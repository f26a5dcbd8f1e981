#!/usr/bin/env bash
# What `murmelix process` adds beyond the module and libsndfile, as a share of
# a six-voice run (-p density=6) of one file, end to end.
#
#   bench/host_cost.sh [BUILD_DIR] [ROUNDS] [OUTPUT_DIR] [MURMELIX]
#
# Makes the input (examples/speech.wav 28 times over, 232 s, as stereo 16-bit
# WAV, with sox), then runs, in alternating rounds (21 unless given), each
# writing OUTPUT_DIR/out.wav (default: a temporary folder beside the build):
#   murmelix process IN OUT -p density=6 -q   the host, end to end (MURMELIX
#                                             instead of BUILD_DIR/murmelix to
#                                             measure another build)
#   murmelix_sndfile_passthrough IN OUT       libsndfile reading and writing
#                                             the same file, nothing else
#   ... IN OUT --fsync                        the same, and OUT flushed to disk
#                                             as murmelix flushes it
#   murmelix_module_time Murmelix.so IN 8=6   the module alone on IN's samples
#                                             in memory (its own clock)
# and prints the medians and host-added = host - pass-through with fsync -
# module: the flush is the disk's time, not the host's (on tmpfs it is nil).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
rounds="${2:-21}"
murmelix="${4:-$build/murmelix}"
for tool in "$murmelix" "$build/murmelix_sndfile_passthrough" "$build/murmelix_module_time"; do
    [[ -x "$tool" ]] || { echo "no $tool: build it first" >&2; exit 1; }
done

work="$(mktemp -d "$build/host-cost.XXXXXX")"
trap 'rm -rf "$work"' EXIT
out="${3:-$work}"
mkdir -p "$out"
speech="$root/examples/speech.wav"
sox "$speech" -b 16 "$work/in.wav" repeat 27 remix 1 1
in="$work/in.wav"

source "$root/bench/timing.sh"

host=(process "$in" "$out/out.wav" -p density=6 -q)
"$murmelix" "${host[@]}"  # warm up
for ((r = 0; r < rounds; ++r)); do
    wall "$murmelix" "${host[@]}" >>"$work/host"
    wall "$build/murmelix_sndfile_passthrough" "$in" "$out/out.wav" >>"$work/pass"
    wall "$build/murmelix_sndfile_passthrough" "$in" "$out/out.wav" --fsync >>"$work/flushed"
    "$build/murmelix_module_time" "$build/Murmelix.so" "$in" 8=6 >>"$work/module"
    # The host's own work per round, so the share is taken within one round.
    paste "$work/host" "$work/flushed" "$work/module" | tail -1 |
        awk '{ printf "%.6f %.6f\n", $1 - $2 - $3, ($1 - $2 - $3) / $1 }' >>"$work/added"
done
h=$(median <"$work/host")
p=$(median <"$work/pass")
f=$(median <"$work/flushed")
m=$(median <"$work/module")
a=$(cut -d' ' -f1 "$work/added" | median)
s=$(cut -d' ' -f2 "$work/added" | median)
seconds=$(soxi -D "$in")
echo "one file, $seconds s of stereo 16-bit speech, -p density=6, into $out; medians of $rounds alternating rounds"
awk -v h="$h" -v p="$p" -v f="$f" -v m="$m" -v a="$a" -v s="$s" 'BEGIN {
    printf "murmelix process, end to end:    %.4f s\n", h
    printf "libsndfile pass-through:         %.4f s\n", p
    printf "pass-through, OUT flushed:       %.4f s\n", f
    printf "module alone:                    %.4f s\n", m
    printf "host-added (per round):          %.4f s = %.1f %% of the run\n", a, 100 * s }'
