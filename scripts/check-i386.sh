#!/usr/bin/env bash
# The Linux_x86-gcc3 leg: configure, build and test the linux-x86 preset (32-bit x86 with the
# host's multilib GCC; the tests run natively). The sanitizer, valgrind and fuzz legs stay
# x86-64. It builds in build/check/linux-x86, never in the preset's own folder (a user's).
#
# Exits 77 (skipped) when this machine cannot build or run the leg, after naming what is
# missing and why; any other non-zero status is a failure of the leg. ZOLVANE_JOBS bounds the
# build's and the tests' parallel jobs (default 4).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${ZOLVANE_JOBS:-4}

missing=()
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf '#include <string>\nint main() { return std::string("x").size() == 1 ? 0 : 1; }\n' \
  >"$probe/probe.cpp"
if ! c++ -m32 "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1 || ! "$probe/probe"; then
  missing+=("gcc-multilib g++-multilib: c++ -m32 cannot build or run a 32-bit C++ program")
fi
lib=/usr/lib/i386-linux-gnu
[ -e "$lib/libnspr4.so" ] ||
  missing+=("libnspr4:i386: no $lib/libnspr4.so, which the component and host library link")
[ -e "$lib/libcrypto.so" ] ||
  missing+=("libssl-dev:i386: no $lib/libcrypto.so, the tests' oracle")
[ -f /usr/src/googletest/googletest/src/gtest-all.cc ] ||
  missing+=("googletest: no /usr/src/googletest, compiled here for i386")
host_multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)
[ -f "/usr/lib/$host_multiarch/pkgconfig/nspr.pc" ] ||
  missing+=("libnspr4-dev: no nspr.pc of the host, from which the i386 one is made")
if [ ${#missing[@]} -gt 0 ]; then
  echo "i386 leg skipped: this machine lacks (after dpkg --add-architecture i386):"
  printf '  %s\n' "${missing[@]}"
  exit 77
fi

echo "== i386 (linux-x86): configure, build (-Werror), tests"
dir=build/check/linux-x86
cmake --preset linux-x86 -B "$dir" "$@"
cmake --build "$dir" -j "$jobs"
echo "SHA extensions on this CPU (the skewed-stack tests' SHA-1 path):" \
  "$(grep -qw sha_ni /proc/cpuinfo && echo yes || echo 'no, so the test of the shipped library is skipped')"
ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs"
