# The batch benchmarks' corpus and worker counts; sourced, not run, with root and build set.
# Makes bench/make_corpus.sh's 256 files in $build/corpus once; sets corpus, inputs (its
# files), audio (their seconds in all), cores (the usable ones) and jobs (1, 2, 4, 8 and,
# beyond 8, every usable core).
corpus="$build/corpus"
[[ -f "$corpus/speech-255.wav" ]] || "$root/bench/make_corpus.sh" "$corpus" 256
inputs=("$corpus"/speech-???.wav)
audio=$(soxi -D "${inputs[@]}" | awk '{ s += $1 } END { printf "%.1f", s }')
cores=$(nproc)
jobs=(1 2 4 8)
if ((cores > 8)); then jobs+=("$cores"); fi
