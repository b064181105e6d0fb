#!/usr/bin/env bash
# The bundle and cross-target leg: scripts/xpi.sh from a key suffix file made for the run,
# the bundle's files, manifest and library formats, each library loaded by a host of its
# target, and texts sealed on each target opened on every other (tests/bundle/bundle_test.py).
# Everything is built under build/check/ (the bundle in build/check/xpi), never in build/xpi.
# Exits 77 (skipped) when a target cannot be built or run here, naming what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
. scripts/windows-tools.sh
if ! echo 'int main() { return 0; }' | g++ -m32 -x c++ - -o /dev/null 2>/dev/null; then
  missing+=("a 32-bit C++ toolchain (Debian: g++-multilib), for the i386 library")
fi
[ -e /usr/lib/i386-linux-gnu/libnspr4.so ] ||
  missing+=("the i386 NSPR (Debian: libnspr4:i386), which the i386 library links")
if [ ${#missing[@]} -gt 0 ]; then
  printf 'bundle leg skipped: missing %s\n' "${missing[@]}" >&2
  exit 77
fi

exec python3 tests/bundle/bundle_test.py build/check/bundle-test build/check/xpi
