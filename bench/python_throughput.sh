#!/usr/bin/env bash
# The Python package against the command line on the same files, in one run:
# a thread pool calling murmelix.process_file against `murmelix process IN...
# -o DIR -j N`, for 1, 2, 4, 8 threads and every usable core; then what a
# seed per file costs the pool, and murmelix.assess (files read with
# soundfile) against `murmelix assess`, per file.
#
#   bench/python_throughput.sh [BUILD_DIR] [ROUNDS] [OUTPUT_DIR]
#
# Makes the corpus of bench/make_corpus.sh (256 files, 8320 s of speech) in
# BUILD_DIR/corpus once. Each round runs every thread count both ways in turn
# (ROUNDS rounds, 3 unless given); medians of wall time. OUTPUT_DIR (default
# BUILD_DIR/python-bench-out; a tmpfs folder takes the disk out) gets the
# outputs, each flushed to disk as murmelix always does. The Python figures
# start after the interpreter has started and imported the package (about
# 0.1 s), the command line's include its start.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
rounds="${2:-3}"
out="${3:-$build/python-bench-out}"
murmelix="$build/murmelix"
python=/usr/bin/python3
[[ -x "$murmelix" && -d "$build/python/murmelix" ]] || { echo "no murmelix or Python package in $build: build it first" >&2; exit 1; }
export PYTHONPATH="$build/python"

source "$root/bench/corpus.sh"
mkdir -p "$out/cli" "$out/python"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$root/bench/timing.sh"
driver="$root/bench/python_driver.py"

"$murmelix" process "${inputs[@]}" -o "$out/cli" -q  # warm up: page cache, outputs exist
"$python" "$driver" pool "$out/python" "$cores" "${inputs[@]}" >/dev/null
for ((r = 0; r < rounds; ++r)); do
    for j in "${jobs[@]}"; do
        wall "$murmelix" process "${inputs[@]}" -o "$out/cli" -j "$j" -q >>"$work/cli$j"
        "$python" "$driver" pool "$out/python" "$j" "${inputs[@]}" >>"$work/python$j"
    done
done
for input in "${inputs[@]}"; do
    cmp -s "$out/cli/${input##*/}" "$out/python/${input##*/}" || { echo "${input##*/}: outputs differ" >&2; exit 1; }
done

echo "${#inputs[@]} files, $audio s of audio, into $out; $cores usable cores; medians of $rounds alternating rounds"
printf "%-8s %12s %12s %14s %14s %10s\n" "threads" "batch s" "pool s" "batch audio/s" "pool audio/s" "pool/batch"
for j in "${jobs[@]}"; do
    b=$(median <"$work/cli$j")
    p=$(median <"$work/python$j")
    awk -v j="$j" -v b="$b" -v p="$p" -v a="$audio" 'BEGIN {
        printf "%-8s %12.3f %12.3f %14.0f %14.0f %10.3f\n", j, b, p, a / b, a / p, p / b }'
done

# What a seed per file costs, on one thread.
for ((r = 0; r < rounds; ++r)); do
    "$python" "$driver" pool "$out/python" 1 "${inputs[@]}" >>"$work/unseeded"
    "$python" "$driver" seeded-pool "$out/python" 1 "${inputs[@]}" >>"$work/seeded"
done
awk -v u="$(median <"$work/unseeded")" -v s="$(median <"$work/seeded")" -v n="${#inputs[@]}" 'BEGIN {
    printf "one thread, a seed per file: %.3f s against %.3f s without, %.2f ms more per file\n",
           s, u, 1000 * (s - u) / n }'

# assess, one file at a time: the shortest, a middle and the longest file of
# the corpus; `murmelix assess` started for each, murmelix.assess called again
# and again in one interpreter, as a corpus loop calls it (its first call,
# which starts the analysis threads and soundfile, left out).
for i in 000 032 063; do
    ref="$corpus/speech-$i.wav"
    for ((r = 0; r < 9; ++r)); do
        wall "$murmelix" assess "$ref" "$out/cli/speech-$i.wav" >>"$work/assess-cli-$i"
    done
    c=$(median <"$work/assess-cli-$i")
    p=$("$python" "$driver" assess 9 "$ref" "$out/cli/speech-$i.wav")
    awk -v f="speech-$i.wav" -v s="$(soxi -D "$ref")" -v c="$c" -v p="$p" 'BEGIN {
        printf "assess %s (%.1f s): murmelix assess %.3f s, murmelix.assess %.3f s, ratio %.3f\n", f, s, c, p, p / c }'
done
