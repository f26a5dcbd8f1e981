#!/usr/bin/env bash
# Makes the batch benchmarks' speech corpus: COUNT files (256 unless given) of
# 5 to 60 s cut from examples/speech.wav (repeated to 75 s), every other one
# stereo, at 44.1 kHz; every 64 files, the lengths run from 5 to 60 s again.
#
#   bench/make_corpus.sh DIR [COUNT]
#
# Needs sox. The corpus is not part of the repository; it goes to DIR.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"
count="${2:-256}"
mkdir -p "$dir"
speech="$root/examples/speech.wav"
source="$dir/.source.wav"
sox "$speech" "$source" repeat 8
for ((i = 0; i < count; ++i)); do
    # Lengths spread evenly over 5..60 s; starts spread over the source.
    seconds=$(awk -v i="$i" 'BEGIN { printf "%.3f", 5 + 55 * (i % 64) / 63 }')
    start=$(awk -v i="$i" -v s="$seconds" 'BEGIN { printf "%.3f", (i * 7.3) % (74 - s) }')
    name=$(printf "%s/speech-%03d.wav" "$dir" "$i")
    if ((i % 2)); then
        sox "$source" "$name" trim "$start" "$seconds" remix 1 1
    else
        sox "$source" "$name" trim "$start" "$seconds"
    fi
done
rm -f "$source"
