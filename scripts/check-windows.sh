#!/usr/bin/env bash
# The Windows leg: the windows-x86 preset's configure, build and tests (ZolvaneTools.dll
# built with MinGW-w64, its tables checked, and loaded under Wine by the Windows test host).
# Exits 77 (skipped) when MinGW-w64 or Wine is not installed, naming what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
. scripts/windows-tools.sh
if [ ${#missing[@]} -gt 0 ]; then
  printf 'windows leg skipped: missing %s\n' "${missing[@]}" >&2
  exit 77
fi

cmake --preset windows-x86 "$@"
cmake --build --preset windows-x86
echo "SHA extensions on this CPU (the skewed-stack tests' SHA-1 path):" \
  "$(grep -qw sha_ni /proc/cpuinfo && echo yes || echo 'no, so the test of the shipped library is skipped')"
ctest --preset windows-x86
