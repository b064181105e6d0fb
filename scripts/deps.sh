#!/usr/bin/env bash
# Installs the Debian packages a preset needs that are missing, and only those.
#   scripts/deps.sh --preset NAME  what building and testing preset NAME needs (CMakePresets.json)
#   scripts/deps.sh --preset all   every preset's: the whole matrix of scripts/check.sh
#   scripts/deps.sh --list NAME    print that list, install nothing
# The older names stay:
#   scripts/deps.sh                = --preset user (the first build: library, host library, programs)
#   scripts/deps.sh --script-host  = the user preset's, and the script shell's engine
#   scripts/deps.sh --test         = --preset all
# Runs apt-get when it can (as root); otherwise names what to install. Packages of another
# architecture (name:i386) first add that architecture to dpkg.
set -euo pipefail

# Sets, each what one part of a build needs.
core=(
  cmake ninja-build g++ pkg-config python3
  libnspr4-dev                      # the host's portable runtime (atomics), used for real
  libcli11-dev                      # zolvane's command line
  binutils                          # strip for the bundle; nm, readelf for the checks
)
programs=(
  help2man                          # the programs' man pages, from their --help
  dpkg-dev file                     # cpack -G DEB: dpkg-shlibdeps, and file to find binaries
)
script=(
  libmozjs-102-dev libedit-dev      # zolvane-js: SpiderMonkey 102 and line editing
)
tests=(
  libgtest-dev libgmock-dev         # tests
  libssl-dev                        # OpenSSL: test oracle and benchmark baseline only
  parallel                          # the GNU parallel --pipe test of zolvane
  python3-cryptography              # the key suffix recipe test
  man-db                            # the install test reads each man page (man -l)
)
package_test=(
  lintian                           # the package test (with the programs set)
)
bench=(
  libbenchmark-dev                  # benchmarks
)
valgrind=(
  valgrind                          # memcheck leg of scripts/check.sh, over the ci build
)
fuzz=(
  clang libclang-rt-14-dev          # libFuzzer
  libssl-dev                        # the fuzz targets' oracle
)
windows_x86=(
  g++-mingw-w64-i686-win32 binutils-mingw-w64-i686   # the 32-bit Windows cross build
  wine wine32:i386                  # its tests run the programs under wine
  libssl-dev python3                # the Linux side's oracles
  python3-cryptography              # ... Blowfish among them (tests/windows/oracle.py)
)
linux_x86=(
  gcc-multilib g++-multilib         # the 32-bit Linux build
  libnspr4:i386 libssl-dev:i386     # its runtime and its tests' oracle, 32-bit
  googletest                        # GoogleTest's sources (/usr/src/googletest), built 32-bit
)

presets="default user debug asan ci tsan fuzz windows-x86 linux-x86 all"

# The packages of preset $1, into the array `packages`.
preset_packages() {
  case "$1" in
    user) packages=("${core[@]}" "${programs[@]}") ;;
    default | ci | debug)
      packages=("${core[@]}" "${programs[@]}" "${script[@]}" "${tests[@]}" "${package_test[@]}"
                "${bench[@]}") ;;
    asan | tsan) packages=("${core[@]}" "${tests[@]}") ;;
    fuzz) packages=("${core[@]}" "${fuzz[@]}") ;;
    windows-x86) packages=("${core[@]}" "${windows_x86[@]}") ;;
    linux-x86) packages=("${core[@]}" "${linux_x86[@]}") ;;
    all)
      packages=("${core[@]}" "${programs[@]}" "${script[@]}" "${tests[@]}" "${package_test[@]}"
                "${bench[@]}" "${valgrind[@]}" "${fuzz[@]}" "${windows_x86[@]}" "${linux_x86[@]}") ;;
    *) echo "deps: unknown preset '$1' (one of: $presets)" >&2; exit 2 ;;
  esac
}

usage() {
  echo "usage: scripts/deps.sh [--preset NAME | --list NAME | --script-host | --test]" >&2
  echo "       NAME: $presets" >&2
  exit 2
}

list_only=0
case "${1:-}" in
  "") preset_packages user ;;
  --script-host) [ $# -eq 1 ] || usage; preset_packages user; packages+=("${script[@]}") ;;
  --test) [ $# -eq 1 ] || usage; preset_packages all ;;
  --preset | --list)
    [ $# -eq 2 ] || usage
    [ "$1" = --list ] && list_only=1
    preset_packages "$2" ;;
  *) usage ;;
esac

# Each package once, in first-seen order.
declare -A seen=()
unique=()
for p in "${packages[@]}"; do
  [ -n "${seen[$p]:-}" ] && continue
  seen[$p]=1
  unique+=("$p")
done
if [ $list_only -eq 1 ]; then
  printf '%s\n' "${unique[@]}"
  exit 0
fi

# Installed: a name without an architecture in the native one (or "all"); dpkg-query alone
# would also take libssl-dev:i386 for libssl-dev.
native=$(dpkg --print-architecture)
installed() {
  case "$1" in
    *:*) [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ] ;;
    # One line per architecture the name is known in (libssl-dev: amd64 and i386).
    *) local lines
       lines=$'\n'"$(dpkg-query -W -f='${Architecture} ${Status}\n' "$1" 2>/dev/null)"$'\n'
       [[ $lines == *$'\n'"$native install ok installed"$'\n'* ||
          $lines == *$'\n'"all install ok installed"$'\n'* ]] ;;
  esac
}
missing=()
for p in "${unique[@]}"; do
  installed "$p" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# Foreign architectures the missing packages ask for, not yet known to dpkg.
new_arches=()
for p in "${missing[@]}"; do
  case "$p" in
    *:*)
      arch=${p##*:}
      [ "$arch" = "$native" ] && continue
      [[ $'\n'"$(dpkg --print-foreign-architectures)"$'\n' == *$'\n'"$arch"$'\n'* ]] && continue
      [[ " ${new_arches[*]:-} " == *" $arch "* ]] || new_arches+=("$arch") ;;
  esac
done

if [ "$(id -u)" -eq 0 ]; then
  for arch in "${new_arches[@]}"; do
    echo "deps: adding the $arch architecture to dpkg"
    dpkg --add-architecture "$arch"
  done
  echo "deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o DPkg::Lock::Timeout=900 update -qq
  apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "deps: missing packages: ${missing[*]}" >&2
  for arch in "${new_arches[@]}"; do
    echo "deps: first: sudo dpkg --add-architecture $arch" >&2
  done
  echo "deps: install them with: sudo apt-get update && sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
