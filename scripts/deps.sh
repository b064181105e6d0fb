#!/usr/bin/env bash
# Installs the Debian packages the build and the test matrix need, and only those that
# are missing. Runs apt-get when it can (as root); otherwise names what to install.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config python3
  libnspr4-dev                      # the host's portable runtime (atomics), used for real
  libgtest-dev libgmock-dev         # tests
  libbenchmark-dev                  # benchmarks
  libssl-dev                        # OpenSSL: test oracle and benchmark baseline only
  valgrind                          # memcheck leg of the test matrix
  clang libclang-rt-14-dev          # libFuzzer smoke leg
  binutils                          # nm, readelf for the export check
  libmozjs-102-dev libedit-dev      # zolvane-js: SpiderMonkey 102 and line editing
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "deps: missing packages: ${missing[*]}" >&2
  echo "deps: install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
