#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Murmelix need.
# Does nothing when they are all present; needs root (or sudo) otherwise.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config binutils file
  clang libclang-rt-14-dev
  libgtest-dev libbenchmark-dev libmpfr-dev
  libsndfile1-dev libfftw3-dev libsoxr-dev
  lv2-dev lilv-utils liblilv-dev sordi jalv
  gstreamer1.0-tools libgstreamer1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  ffmpeg lintian
  jackd2 libjack-jackd2-dev
  pipewire pipewire-bin wireplumber pipewire-jack dbus-daemon nlohmann-json3-dev tmux
  sox libsox-fmt-all espeak-ng python3-numpy python3-scipy parallel
  python3-dev python3-venv python3-pip python3-setuptools python3-wheel python3-build
  python3-pybind11 pybind11-dev python3-pytest python3-soundfile python3-tqdm python3-distributed
  slurm-wlm munge
  dosfstools fusefat
  g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-riscv64-linux-gnu qemu-user
  emscripten binaryen nodejs chromium
  g++-mingw-w64-x86-64-posix wine wine64
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}" >&2
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "install-deps: need root to install: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
