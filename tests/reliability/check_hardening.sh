#!/usr/bin/env bash
# Checks built ELF files for the hardening a Debian package has: check_hardening.sh FORTIFY FILE...
# FORTIFY is 1 when the build fortifies libc calls; then at least one file must import a __*_chk
# function (a file whose calls all have sizes known at compile time needs none).
set -uo pipefail
fortify=$1
shift
failures=0
fortified_files=0

fail() {
  echo "FAIL $1: $2"
  failures=$((failures + 1))
}

for file in "$@"; do
  name=$(basename "$file")
  if [ ! -f "$file" ]; then
    fail "$name" "missing"
    continue
  fi
  header=$(readelf -hW "$file") || { fail "$name" "not an ELF file"; continue; }
  segments=$(readelf -lW "$file")
  dynamic=$(readelf -dW "$file")
  imports=$(readelf --dyn-syms -W "$file" | awk '$7 == "UND" { sub(/@.*/, "", $8); print $8 }')
  notes=()

  grep -q 'GNU_RELRO' <<<"$segments" || fail "$name" "no GNU_RELRO segment"
  if grep -qE '\(BIND_NOW\)|\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic"; then
    notes+=("full RELRO")
  else
    fail "$name" "no BIND_NOW: RELRO only partial"
  fi

  stack=$(grep 'GNU_STACK' <<<"$segments")
  if [ -z "$stack" ]; then
    fail "$name" "no GNU_STACK header: the stack may default to executable"
  elif awk '{ exit ($7 ~ /E/) ? 0 : 1 }' <<<"$stack"; then
    fail "$name" "executable stack ($stack)"
  else
    notes+=("stack not executable")
  fi

  if [[ "$name" != *.so ]]; then
    if grep -qE 'Type:[[:space:]]+DYN' <<<"$header"; then
      notes+=("PIE")
    else
      fail "$name" "executable is not position-independent"
    fi
  fi

  if grep -qx '__stack_chk_fail' <<<"$imports"; then
    notes+=("stack protector")
  else
    fail "$name" "does not import __stack_chk_fail: not built with the stack protector"
  fi

  chk=$(grep -E '^__.*_chk$' <<<"$imports" | grep -vx '__stack_chk_fail' | tr '\n' ' ')
  if [ -n "$chk" ]; then
    notes+=("fortified: ${chk% }")
    fortified_files=$((fortified_files + 1))
  fi
  (IFS=','; echo "ok   $name: ${notes[*]}" | sed 's/,/, /g')
done

if [ "$fortify" = 1 ] && [ "$fortified_files" -eq 0 ]; then
  fail "all files" "none imports a fortified __*_chk function"
fi
[ "$failures" -eq 0 ] && echo "hardening checks passed for $# files" && exit 0
echo "$failures hardening check(s) failed"
exit 1
