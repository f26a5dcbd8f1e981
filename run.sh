#!/usr/bin/env bash
# Sets up (Debian packages), builds into build/ and scrambles examples/speech.wav
# into scrambled.wav, with spectrograms of input and output beside it.
# Extra arguments go to `murmelix process`, e.g. ./run.sh --preset examples/presets/unintelligible.preset
# The browser demo: build with -DMURMELIX_BUILD_WASM=ON -DMURMELIX_BUILD_WEB=ON, then
# `node web/serve.mjs build/web` and open http://127.0.0.1:8080/demo/ (docs/browser.md).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

mkdir -p build
if ! cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >build/configure.log 2>&1; then
  cat build/configure.log >&2
  exit 1
fi
cmake --build build -j "$(nproc)" --target murmelix

build/murmelix process examples/speech.wav scrambled.wav "$@"
echo "Output: $PWD/scrambled.wav"

sox examples/speech.wav -n spectrogram -t "examples/speech.wav" -o scrambled-input.png
sox scrambled.wav -n spectrogram -t "scrambled.wav" -o scrambled-output.png
echo "Spectrograms: $PWD/scrambled-input.png (input), $PWD/scrambled-output.png (output)"
