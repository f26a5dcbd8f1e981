#!/usr/bin/env bash
# Measures how intelligible each shipped preset (and the defaults) leaves
# speech: `murmelix process --assess` on examples/speech.wav and on each of
# examples/sentences/, printed as the README's table (best STOI over delays of
# 0 to 600 ms, and its reading).
#
#   scripts/measure-presets.sh [BUILD_DIR]    (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
murmelix=$build/murmelix
[[ -x $murmelix ]] || { echo "measure-presets: no $murmelix; build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The best STOI that `process --assess` reports for IN with the settings given.
best_stoi() {
    local input=$1
    shift
    "$murmelix" process "$input" "$work/out.wav" --float --assess "$@" |
        sed -n 's/.*STOI -\{0,1\}[0-9.]*, best \(-\{0,1\}[0-9.]*\) at .*/\1/p'
}

reading() {
    awk -v s="$1" 'BEGIN { print (s < 0.55 ? "unintelligible" : s < 0.70 ? "hard to follow" : "followable") }'
}

printf '| Preset | `speech.wav` | Sentences: mean (range) | Reading |\n|---|---|---|---|\n'
for preset in defaults examples/presets/*.preset; do
    settings=()
    name=defaults
    if [[ $preset != defaults ]]; then
        settings=(--preset "$preset")
        name=$(basename "$preset" .preset)
    fi
    speech=$(best_stoi examples/speech.wav "${settings[@]}")
    scores=()
    for sentence in examples/sentences/*.flac; do scores+=("$(best_stoi "$sentence" "${settings[@]}")"); done
    summary=$(printf '%s\n' "${scores[@]}" | awk '
        NR == 1 { low = $1; high = $1 }
        { sum += $1; if ($1 < low) low = $1; if ($1 > high) high = $1 }
        END { printf "%.2f (%.2f-%.2f) %.4f", sum / NR, low, high, high }')
    read -r mean range highest <<<"$summary"
    # The reading of the most intelligible of all the measurements.
    worst=$(awk -v a="$speech" -v b="$highest" 'BEGIN { print (a > b ? a : b) }')
    printf '| `%s` | %.2f | %s %s | %s |\n' "$name" "$speech" "$mean" "$range" "$(reading "$worst")"
done
