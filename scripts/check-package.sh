#!/usr/bin/env bash
# Builds the Debian package in a configured build folder, runs lintian on it, unpacks it into a
# scratch folder (never installs it) and runs what it holds from there.
#   scripts/check-package.sh BUILD_FOLDER
set -euo pipefail
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)

(cd "$build" && rm -f murmelix_*.deb && cpack -G DEB >cpack.log 2>&1) || { cat "$build/cpack.log" >&2; exit 1; }
package=$(ls "$build"/murmelix_*.deb)
echo "package: $package"

# A batch or cluster node installs no sound server with it: servers are only suggested.
pulled=$(dpkg-deb -f "$package" Depends Pre-Depends Recommends | sed 's/^[A-Za-z-]*://' |
  tr ',|' '\n\n' | sed 's/(.*//; s/[[:space:]]//g' | grep -xE 'jackd2?|pipewire(-[a-z]+)?|wireplumber' || true)
if [ -n "$pulled" ]; then
  echo "the package depends on or recommends a sound server: $pulled" >&2
  exit 1
fi

# Errors fail the check; warnings are printed for the reader.
lintian --fail-on error --pedantic "$package"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$package" "$scratch"
dpkg-deb -c "$package"

# The unpacked program finds the unpacked module through ../lib/murmelix, as installed.
"$scratch/usr/bin/murmelix" --version
"$scratch/usr/bin/murmelix" info | tee "$scratch/info.txt"
grep -q "^module: $scratch/usr/bin/../lib/murmelix/Murmelix.so\$" "$scratch/info.txt"
LV2_PATH="$scratch/usr/lib/lv2" lv2info urn:tarvolo:murmelix | tee "$scratch/lv2info.txt"
grep -q "Bundle: *file://$scratch/usr/lib/lv2/murmelix.lv2/" "$scratch/lv2info.txt"
# The installed presets by name, as the unpacked program finds them through ../share/murmelix.
"$scratch/usr/bin/murmelix" process "$source_dir/examples/speech.wav" "$scratch/scrambled.wav" \
  --preset unintelligible
test -s "$scratch/scrambled.wav"
"$scratch/usr/bin/murmelix" presets | tee "$scratch/presets.txt"
grep -q "^  $scratch/usr/bin/../share/murmelix/presets/privacy.preset\$" "$scratch/presets.txt"
# The manual page carries the option list written from the option table.
zcat "$scratch/usr/share/man/man1/murmelix.1.gz" >"$scratch/murmelix.1"
grep -q '^\.BI \\-o " DIR"' "$scratch/murmelix.1"
if grep -q '@OPTIONS@' "$scratch/murmelix.1"; then
  echo "the packaged manual page lacks its option list" >&2
  exit 1
fi
echo "package checked: lintian without errors, unpacked murmelix info, lv2info, process and presets work"
