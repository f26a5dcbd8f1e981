#!/usr/bin/env bash
# Installs what is needed, then builds and runs every test suite through ctest:
# g++ and clang++ release builds, a packager's -O3 -march=native build, the
# module's suites with the plain (no SSE2) vector code, ASan+UBSan, TSan for the
# parameter store, and a bounded fuzzing run; the module for other CPUs under
# qemu-user, as WebAssembly under node and for Windows under wine; the npm
# package in chromium; then the Debian package. Build trees: build-test/.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh

jobs=$(nproc)
root=build-test

# configure LOG DIR CMAKE-ARGS...: a Ninja tree in DIR; cmake's output goes to LOG, shown if it fails.
configure() {
  local log=$1 dir=$2
  shift 2
  if ! cmake -S . -B "$dir" -G Ninja "$@" >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
  fi
}

# configure_build_test NAME CMAKE-ARGS... -- CTEST-ARGS...
configure_build_test() {
  local name=$1 dir="$root/$1"
  shift
  local cmake_args=() ctest_args=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do cmake_args+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  ctest_args=("$@")
  echo "=== $name ==="
  mkdir -p "$dir"
  configure "$dir/configure.log" "$dir" "${cmake_args[@]}"
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" "${ctest_args[@]}")
}

gcc=(-DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc)
clang=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang)
mkdir -p "$root"
configure_build_test gcc "${gcc[@]}"
# The test labelled "large" (a .wav past 4 GiB), the Python package's
# installation and its cluster recipes run in the gcc build only.
configure_build_test clang "${clang[@]}" -- -LE 'large|packaging|cluster'
configure_build_test native "${gcc[@]}" "-DCMAKE_CXX_FLAGS=-O3 -march=native" "-DCMAKE_C_FLAGS=-O3 -march=native" -- -LE 'large|packaging|cluster'
configure_build_test plain "${gcc[@]}" -DMURMELIX_PLAIN_SIMD=ON -DMURMELIX_BUILD_HOST=OFF -DMURMELIX_BUILD_LV2=OFF

# The host without `live`: configured with no JACK, it links no libjack, writes the
# gcc build's bits, and `murmelix live` says how to get it.
echo "=== host without live ==="
nolive="$root/no-live"
configure "$root/no-live.log" "$nolive" "${gcc[@]}" -DMURMELIX_BUILD_LIVE=OFF -DMURMELIX_BUILD_LV2=OFF \
  -DMURMELIX_BUILD_TESTS=OFF -DMURMELIX_BUILD_BENCH=OFF
cmake --build "$nolive" -j "$jobs" --target murmelix
if readelf -d "$nolive/murmelix" | grep -q 'NEEDED.*libjack'; then
  echo "the host built without live links libjack" >&2
  exit 1
fi
"$nolive/murmelix" process examples/speech.wav "$nolive/privacy.wav" --preset privacy --quiet
"$root/gcc/murmelix" process examples/speech.wav "$nolive/privacy-gcc.wav" --preset privacy --quiet
cmp "$nolive/privacy.wav" "$nolive/privacy-gcc.wav"
if "$nolive/murmelix" live >/dev/null 2>"$nolive/live.err" || ! grep -q 'MURMELIX_BUILD_LIVE=ON' "$nolive/live.err"; then
  echo "murmelix live without live does not say how to get it" >&2
  exit 1
fi
echo "host without live: no libjack, the same bits, and live says how to get it"

configure_build_test asan "${gcc[@]}" -DMURMELIX_SANITIZE=address -DCMAKE_BUILD_TYPE=RelWithDebInfo -- -LE "no-sanitizer|large"
configure_build_test tsan "${clang[@]}" -DMURMELIX_SANITIZE=thread -DCMAKE_BUILD_TYPE=RelWithDebInfo -- -L concurrency
configure_build_test fuzz "${clang[@]}" -DMURMELIX_FUZZ=ON -DMURMELIX_SANITIZE=address -DCMAKE_BUILD_TYPE=RelWithDebInfo -- -L fuzz

# Other CPUs, emulated: the module, its golden and block-split tests and the
# tests of its correctly rounded cosine and power of two cross-built with the
# project's own CMake (GoogleTest from Debian's sources) and run under
# qemu-user, for aarch64, armhf with and without NEON, and riscv64. No fused
# multiply-add may appear in any module: the project's -ffp-contract=off must
# reach every target, whatever flags a packager adds.
fused_ops() { # OBJDUMP MODULE
  "$1" -d "$2" | grep -cE '\s(v?fn?m(add|sub)[a-z0-9.]*|fml[as]|vfn?m[as])\s' || true
}
cross_targets=(aarch64-linux-gnu arm-linux-gnueabihf arm-linux-gnueabihf-neon riscv64-linux-gnu)
for target in "${cross_targets[@]}"; do
  dir="$root/cross-$target"
  triple=${target%-neon}
  echo "=== $target (qemu-user) ==="
  configure "$root/cross-$target.log" "$dir" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/$target.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DMURMELIX_BUILD_HOST=OFF -DMURMELIX_BUILD_LV2=OFF \
    -DMURMELIX_GTEST_SOURCE_DIR=/usr/src/googletest
  cmake --build "$dir" -j "$jobs" --target Murmelix murmelix_host_tests murmelix_rounding_tests \
    murmelix_render_hashes
  (cd "$dir" && ctest --output-on-failure -j "$jobs" -R '^module\.(Golden|Sets/BlockSplits)\.|^rounding\.')
  fused=$(fused_ops "$triple-objdump" "$dir/Murmelix.so")
  if [ "$fused" != 0 ]; then
    echo "$target: Murmelix.so holds $fused fused multiply-add instructions" >&2
    exit 1
  fi
  emulator=(qemu-${triple%%-*} -L "/usr/$triple")
  "${emulator[@]}" "$dir/murmelix_render_hashes" "$dir/Murmelix.so" >"$dir/render_hashes.txt"
done
native_fused=$(fused_ops objdump "$root/native/Murmelix.so")
if [ "$native_fused" != 0 ]; then
  echo "native: Murmelix.so holds $native_fused fused multiply-add instructions" >&2
  exit 1
fi

# Other C libraries. WebAssembly: Murmelix.wasm built with emscripten's em++
# from the module's sources, checked to import nothing, and the golden sets and
# render cases (written out from the native tables) replayed through it under
# node. Windows: Murmelix.dll cross-built with mingw-w64, its maths linked in,
# the module's and the engine's suites, the tests of the cosine and power of
# two and the render cases run under wine, in a wine prefix of its own.
echo "=== wasm (node) ==="
# One tree for Murmelix.wasm and the npm package built on it, so that it is built once.
wasm="$root/wasm"
configure "$root/wasm.log" "$wasm" "${gcc[@]}" -DMURMELIX_BUILD_WASM=ON -DMURMELIX_BUILD_WEB=ON \
  -DMURMELIX_BUILD_LV2=OFF
cmake --build "$wasm" -j "$jobs" --target murmelix_wasm murmelix_render_plan_files
(cd "$wasm" && ctest --output-on-failure -R '^wasm\.interface$')
node tests/wasm/render_wasm.mjs "$wasm/Murmelix.wasm" "$wasm/tests/wasm/plan" "$wasm"

# The browser: the npm package built on Murmelix.wasm, tested under node and
# in Debian's chromium (headless, a fake microphone) driven by playwright-core,
# installed from web/package-lock.json. The screenshot of the demo page is
# left in $root/wasm/web/demo-screenshot.png.
echo "=== web (node, chromium) ==="
(cd web && npm ci --no-audit --no-fund)
cmake --build "$wasm" -j "$jobs" --target murmelix_web_package murmelix_render_schedule
(cd "$wasm" && ctest --output-on-failure -L web)

echo "=== x86_64-w64-mingw32 (wine) ==="
dir="$root/windows"
WINEPREFIX=$(mktemp -d)
export WINEPREFIX WINEDEBUG=-all
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
wineboot --init
wineserver -w
configure "$root/windows.log" "$dir" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchains/x86_64-w64-mingw32.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DMURMELIX_BUILD_HOST=OFF -DMURMELIX_BUILD_LV2=OFF \
  -DMURMELIX_GTEST_SOURCE_DIR=/usr/src/googletest
cmake --build "$dir" -j "$jobs" --target Murmelix murmelix_host_tests murmelix_engine_tests \
  murmelix_rounding_tests murmelix_render_hashes
(cd "$dir" && ctest --output-on-failure -j "$jobs" -R '^(module|engine|rounding)\.|^module_exports_only_qulm_symbols$')
fused=$(fused_ops x86_64-w64-mingw32-objdump "$dir/Murmelix.dll")
if [ "$fused" != 0 ]; then
  echo "windows: Murmelix.dll holds $fused fused multiply-add instructions" >&2
  exit 1
fi
wine "$dir/murmelix_render_hashes.exe" "$dir/Murmelix.dll" >"$dir/render_hashes.txt"
wineserver -k || true
rm -rf "$WINEPREFIX"
trap - EXIT
unset WINEPREFIX WINEDEBUG

# Every optimised build, emulated ones included, must render the golden set
# and every render-hash case to the same bits, NaN output included: the mix
# writes every NaN as 0x7FC00000, so the exact hashes must agree as well as
# the values.
for build in gcc clang native plain; do
  "$root/$build/murmelix_render_hashes" "$root/$build/Murmelix.so" >"$root/$build/render_hashes.txt"
done
for build in clang native plain "${cross_targets[@]/#/cross-}" wasm windows; do
  for file in golden_actual.txt render_hashes.txt; do
    if ! cmp -s "$root/gcc/$file" "$root/$build/$file"; then
      echo "$file of the $build build differs from the gcc build" >&2
      diff "$root/gcc/$file" "$root/$build/$file" >&2 || true
      exit 1
    fi
  done
done
echo "golden output and render hashes identical bit for bit across gcc, clang, -O3 -march=native, plain-vector and emulated ${cross_targets[*]} builds, WebAssembly under node and Windows under wine"

# The Debian package of the gcc build: lintian, then what it holds, unpacked, never installed.
./scripts/check-package.sh "$root/gcc"
