#!/usr/bin/env bash
# Installs the Debian packages that are missing, and only those.
#   scripts/deps.sh                what building the library, the host library and zolvane needs
#   scripts/deps.sh --script-host  that, and the script shell's engine (what a default build needs)
#   scripts/deps.sh --test         all of that, and everything the test matrix and benchmarks need
# Runs apt-get when it can (as root); otherwise names what to install.
set -euo pipefail

build_packages=(
  cmake ninja-build g++ pkg-config python3
  libnspr4-dev                      # the host's portable runtime (atomics), used for real
  libcli11-dev                      # zolvane's command line
)
script_packages=(
  libmozjs-102-dev libedit-dev      # zolvane-js: SpiderMonkey 102 and line editing
)
test_packages=(
  libgtest-dev libgmock-dev         # tests
  libbenchmark-dev                  # benchmarks
  libssl-dev                        # OpenSSL: test oracle and benchmark baseline only
  valgrind                          # memcheck leg of the test matrix
  clang libclang-rt-14-dev          # libFuzzer smoke leg
  binutils                          # nm, readelf for the export and RUNPATH checks
  parallel                          # the GNU parallel --pipe test of zolvane
)

packages=("${build_packages[@]}")
case "${1:-}" in
  --script-host) packages+=("${script_packages[@]}") ;;
  --test) packages+=("${script_packages[@]}" "${test_packages[@]}") ;;
  "") ;;
  *) echo "usage: scripts/deps.sh [--script-host | --test]" >&2; exit 2 ;;
esac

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
