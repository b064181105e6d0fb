#!/usr/bin/env bash
# The whole test suite, as one matrix:
#   1. optimised build, warnings as errors, every test (ctest)
#   2. ASan + UBSan build, every test
#   3. ThreadSanitizer build of the libraries and the threads test only (a few seconds)
#   4. valgrind memcheck over the unit-test binaries of the optimised build, and zolvane
#   5. libFuzzer smoke: each fuzz target for a bounded time (when clang is there)
#   6. the Windows component under Wine (scripts/check-windows.sh)
#   7. the i386 Linux component (scripts/check-i386.sh)
#   8. the three-platform bundle and the same texts on every target (scripts/check-bundle.sh)
# Every leg builds only under build/check/ (build/check/<preset>, the bundle's in
# build/check/xpi): the presets' own folders, build/xpi and every other folder of build/ are the
# user's, perhaps built from a deployment's suffix, and the run checks at its end that not a byte
# of them changed.
# Exits non-zero on the first failing leg. ZOLVANE_FUZZ_SECONDS bounds each fuzz run, ZOLVANE_JOBS
# the build jobs (default: one per core).
# Legs 6-8 need MinGW-w64, Wine or the 32-bit toolchain; where one is missing the leg says what
# and is skipped (its script exits 77), unless --all-legs is given (as CI does): then a leg that
# cannot run fails the check.
set -euo pipefail
cd "$(dirname "$0")/.."

all_legs=0
case "${1:-}" in
  "") ;;
  --all-legs) all_legs=1 ;;
  *) echo "usage: scripts/check.sh [--all-legs]" >&2; exit 2 ;;
esac
skipped=()
# A leg script: 0 passed, 77 could not run here (it has said why), anything else failed.
run_leg() {
  local name=$1 script=$2 status=0
  if [ ! -x "$script" ]; then
    echo "$name: $script is missing" >&2
    status=77
  else
    "$script" "${@:3}" || status=$?
  fi
  if [ "$status" -eq 77 ]; then
    if [ "$all_legs" -eq 1 ]; then
      echo "$name could not run here, and --all-legs allows no skipped leg" >&2
      exit 1
    fi
    skipped+=("$name")
    echo "$name skipped"
  elif [ "$status" -ne 0 ]; then
    echo "$name failed ($status)" >&2
    exit "$status"
  fi
}

"$(dirname "$0")/deps.sh" --test
jobs=${ZOLVANE_JOBS:-$(nproc)}

# What lies in build/ besides build/check/, as a sorted list of every entry with its type and
# mode and, for a file, its SHA-256, or for a link its target: compared at the end, so that a
# leg that wrote into a folder of the user's fails the run. Hashing reads each file once.
user_folders() {
  find build -mindepth 1 -path build/check -prune -o -printf '%y %m %p %l\n' | LC_ALL=C sort
  find build -mindepth 1 -path build/check -prune -o -type f -print0 | LC_ALL=C sort -z |
    xargs -0 -r sha256sum
}
mkdir -p build/check
user_folders >build/check/user-folders.before

# Every build of the matrix is configured from one throw-away key suffix file named
# explicitly: the bundle and the packages are built and tested (they are built only from a
# file named so), and the matrix never writes a suffix file into the user's home.
suffix_file="$PWD/build/check/key-suffix"
if [ ! -f "$suffix_file" ]; then
  python3 - "$suffix_file" <<'EOF'
import os, secrets, string, sys
text = "".join(secrets.choice(string.ascii_letters + string.digits) for _ in range(45))
fd = os.open(sys.argv[1], os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
os.write(fd, text.encode())
os.close(fd)
EOF
fi
suffix=(-DZOLVANE_KEY_SUFFIX_FILE="$suffix_file")

# A preset's configure, build and tests in build/check/<preset>. Not `cmake --workflow` nor
# `ctest --preset`: both work in the preset's own folder. The test settings are the test
# presets' (CMakePresets.json).
#   preset_leg PRESET [BUILD-OPTION...] [-- CTEST-OPTION...]
preset_leg() {
  local preset=$1 dir=build/check/$1
  shift
  local build=() tests=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do build+=("$1"); shift; done
  if [ $# -gt 0 ]; then
    shift
    tests=("$@")
  fi
  cmake --preset "$preset" -B "$dir" "${suffix[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs" "${build[@]}"
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j 4 "${tests[@]}"
}

echo "== 1/8 optimised build (-Werror) and tests"
preset_leg ci

echo "== 2/8 ASan + UBSan build and tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 preset_leg asan

echo "== 3/8 ThreadSanitizer: the threads test"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 preset_leg tsan --target threads_test -- -L threads

echo "== 4/8 valgrind memcheck"
scripts/valgrind.sh build/check/ci
# zolvane with several jobs, through a pipe of two: threads, batches and both keys of rekey.
memcheck=(valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect)
seq 1 3000 | "${memcheck[@]}" build/check/ci/host/cli/zolvane encrypt -j 3 --key k |
  "${memcheck[@]}" build/check/ci/host/cli/zolvane rekey -j 2 --from k --to other >/dev/null
echo "valgrind: zolvane clean"
echo "valgrind: zolvane out of memory and threads that cannot start: skipped (valgrind aborts on a failed new; leg 1 tests them under an address-space limit)"

echo "== 5/8 fuzz smoke"
if command -v clang++ >/dev/null && [ -d fuzz ] && [ -f fuzz/CMakeLists.txt ]; then
  cmake --preset fuzz -B build/check/fuzz "${suffix[@]}" >/dev/null
  cmake --build build/check/fuzz -j "$jobs"
  scripts/fuzz-smoke.sh build/check/fuzz "${ZOLVANE_FUZZ_SECONDS:-20}"
else
  echo "fuzz smoke skipped (no clang++ or no fuzz targets)"
fi

echo "== 6/8 Windows component under Wine"
run_leg "the Windows leg" scripts/check-windows.sh "${suffix[@]}"

echo "== 7/8 i386 Linux component"
run_leg "the i386 leg" scripts/check-i386.sh "${suffix[@]}"

echo "== 8/8 bundle and cross-target"
run_leg "the bundle leg" scripts/check-bundle.sh

# Nothing outside build/check/ may have changed.
user_folders >build/check/user-folders.after
if ! cmp -s build/check/user-folders.before build/check/user-folders.after; then
  echo "the run changed files outside build/check/, which are the user's:" >&2
  diff build/check/user-folders.before build/check/user-folders.after | grep '^[<>]' | head -n 40 >&2
  exit 1
fi

if [ ${#skipped[@]} -gt 0 ]; then
  printf '== passed, but skipped: %s\n' "${skipped[*]}"
else
  echo "== all legs passed"
fi
