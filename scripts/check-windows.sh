#!/usr/bin/env bash
# The Windows leg: the windows-x86 preset's configure, build and tests (ZolvaneTools.dll
# built with MinGW-w64, its tables checked, and loaded under Wine by the Windows test host).
# It builds in build/check/windows-x86, never in the preset's own folder (a user's).
# Exits 77 (skipped) when MinGW-w64 or Wine is not installed, naming what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
. scripts/windows-tools.sh
if [ ${#missing[@]} -gt 0 ]; then
  printf 'windows leg skipped: missing %s\n' "${missing[@]}" >&2
  exit 77
fi

dir=build/check/windows-x86
cmake --preset windows-x86 -B "$dir" "$@"
cmake --build "$dir" -j "${ZOLVANE_JOBS:-4}"
echo "SHA extensions on this CPU (the skewed-stack tests' SHA-1 path):" \
  "$(grep -qw sha_ni /proc/cpuinfo && echo yes || echo 'no, so the test of the shipped library is skipped')"
ctest --test-dir "$dir" --output-on-failure --no-tests=error -j 4
