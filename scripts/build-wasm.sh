#!/usr/bin/env bash
# Builds Murmelix.wasm alone with emscripten's em++ into FOLDER (default build-wasm):
#   scripts/build-wasm.sh [FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
folder=${1:-build-wasm}
cmake -S . -B "$folder" -G Ninja -DMURMELIX_BUILD_WASM=ON -DMURMELIX_BUILD_HOST=OFF \
  -DMURMELIX_BUILD_LV2=OFF -DMURMELIX_BUILD_TESTS=OFF -DMURMELIX_BUILD_BENCH=OFF >/dev/null
cmake --build "$folder" --target murmelix_wasm
echo "$folder/Murmelix.wasm"
