#!/usr/bin/env bash
# Peak memory and wall time of the intelligibility measure as the audio grows.
#
#   bench/assess_memory.sh [BUILD_DIR] [SECONDS...]
#
# For each length (default: 600 and 7200, 10 minutes and 2 hours) makes IN,
# examples/speech.wav repeated to that length at 16 kHz mono, with sox (8 kHz
# from 12 hours on, to keep the files small), in a temporary folder under
# $TMPDIR, then measures with GNU time (/usr/bin/time -v):
#   - `murmelix process IN OUT --preset privacy --assess` (OUT is the scramble),
#   - `murmelix assess IN OUT`,
# and prints the maximum resident set size and the wall time of each. The
# measure keeps the first 3.5 minutes of each 10 kHz signal in memory and the
# rest in an unnamed temporary file, so from 10 minutes on the peak should
# not grow. Needs sox, GNU time and a built murmelix (BUILD_DIR defaults to
# build/); the files take about 100 MB of disk per hour.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
shift || true
lengths=("$@")
[[ ${#lengths[@]} -gt 0 ]] || lengths=(600 7200)
murmelix="$build/murmelix"
[[ -x "$murmelix" ]] || { echo "no murmelix in $build: build it first" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "needs GNU time (/usr/bin/time)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
speech="$root/examples/speech.wav"

# "PEAK_MB WALL_S" of a command, from GNU time's report.
peak_and_wall() {
    /usr/bin/time -v "$@" >/dev/null 2>"$work/time.txt" || { cat "$work/time.txt" >&2; exit 1; }
    awk -F': ' '/Maximum resident set size/ { kb = $2 }
                /Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0
                                           for (i = 1; i <= n; ++i) s = s * 60 + t[i] }
                END { printf "%.1f %.1f\n", kb / 1024, s }' "$work/time.txt"
}

printf '%-10s %-28s %-28s\n' "audio" "process --assess: peak, wall" "assess: peak, wall"
for seconds in "${lengths[@]}"; do
    rate=16000
    ((seconds >= 43200)) && rate=8000
    # speech.wav is 365416 frames at 44.1 kHz; `repeat N` plays it N + 1 times.
    repeats=$(( seconds * 44100 / 365416 + 1 ))
    sox "$speech" -r "$rate" "$work/in.wav" repeat "$repeats" trim 0 "$seconds"
    read -r process_peak process_wall < <(peak_and_wall "$murmelix" process "$work/in.wav" \
        "$work/out.wav" --preset privacy --assess -q)
    read -r assess_peak assess_wall < <(peak_and_wall "$murmelix" assess "$work/in.wav" \
        "$work/out.wav")
    printf '%-10s %-28s %-28s\n' "$((seconds / 60)) min" \
        "$process_peak MB, $process_wall s" "$assess_peak MB, $assess_wall s"
    rm -f "$work/in.wav" "$work/out.wav"
done
