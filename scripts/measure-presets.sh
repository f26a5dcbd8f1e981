#!/usr/bin/env bash
# Measures how intelligible each shipped preset (and the defaults) leaves
# speech: `murmelix process --assess` on examples/speech.wav, on each of
# examples/sentences/ and on examples/words.flac (isolated words), printed as
# the table of docs/assess.md (best STOI over delays of 0 to 5 s, and the
# reading of the highest).
#
#   scripts/measure-presets.sh [BUILD_DIR]    (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
murmelix=$build/murmelix
[[ -x $murmelix ]] || { echo "measure-presets: no $murmelix; build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# "BEST READING" that `process --assess` reports for IN with the settings given.
best_stoi() {
    local input=$1
    shift
    "$murmelix" process "$input" "$work/out.wav" --float --assess "$@" |
        sed -n 's/.*STOI -\{0,1\}[0-9.]*, best \(-\{0,1\}[0-9.]*\) at [0-9]* ms: \(.*\)$/\1 \2/p'
}

printf '| Preset | `speech.wav` | Sentences: mean (range) | `words.flac` | Reading |\n|---|---|---|---|---|\n'
for preset in defaults examples/presets/*.preset; do
    settings=()
    name=defaults
    if [[ $preset != defaults ]]; then
        settings=(--preset "$preset")
        name=$(basename "$preset" .preset)
    fi
    # Every figure with its reading; the row's reading is that of the highest.
    results=$(best_stoi examples/speech.wav "${settings[@]}")$'\n'
    for sentence in examples/sentences/*.flac; do
        results+=$(best_stoi "$sentence" "${settings[@]}")$'\n'
    done
    results+=$(best_stoi examples/words.flac "${settings[@]}")$'\n'
    printf '%s' "$results" | awk -v name="$name" '
        NR == 1 { speech = $1 }
        /./ { last = $1 }
        NR > 1 { sentence[NR] = $1 }
        NR == 1 || $1 > worst { worst = $1; reading = $0; sub(/^[^ ]* /, "", reading) }
        END {
            for (i = 2; i < NR; ++i) {
                n++; sum += sentence[i]
                if (n == 1 || sentence[i] < low) low = sentence[i]
                if (n == 1 || sentence[i] > high) high = sentence[i]
            }
            printf "| `%s` | %.2f | %.2f (%.2f-%.2f) | %.2f | %s |\n", name, speech, sum / n, low, high, last, reading
        }'
done
