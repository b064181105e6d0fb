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
# Exits non-zero on the first failing leg. ZOLVANE_FUZZ_SECONDS bounds each fuzz run.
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
jobs=$(nproc)

# Every build of the matrix is configured from one throw-away key suffix file named
# explicitly: the bundle and the packages are built and tested (they are built only from a
# file named so), and the matrix never writes a suffix file into the user's home.
mkdir -p build
suffix_file="$PWD/build/check-key-suffix"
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
for preset in ci asan tsan; do
  cmake --preset "$preset" "${suffix[@]}" >/dev/null
done

echo "== 1/8 optimised build (-Werror) and tests"
cmake --workflow --preset ci

echo "== 2/8 ASan + UBSan build and tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  cmake --workflow --preset asan

echo "== 3/8 ThreadSanitizer: the threads test"
cmake --workflow --preset tsan

echo "== 4/8 valgrind memcheck"
scripts/valgrind.sh build/ci
# zolvane with several jobs, through a pipe of two: threads, batches and both keys of rekey.
memcheck=(valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect)
seq 1 3000 | "${memcheck[@]}" build/ci/host/cli/zolvane encrypt -j 3 --key k |
  "${memcheck[@]}" build/ci/host/cli/zolvane rekey -j 2 --from k --to other >/dev/null
echo "valgrind: zolvane clean"
echo "valgrind: zolvane out of memory and threads that cannot start: skipped (valgrind aborts on a failed new; leg 1 tests them under an address-space limit)"

echo "== 5/8 fuzz smoke"
if command -v clang++ >/dev/null && [ -d fuzz ] && [ -f fuzz/CMakeLists.txt ]; then
  cmake --preset fuzz "${suffix[@]}" >/dev/null
  cmake --build --preset fuzz -j "$jobs"
  scripts/fuzz-smoke.sh build/fuzz "${ZOLVANE_FUZZ_SECONDS:-20}"
else
  echo "fuzz smoke skipped (no clang++ or no fuzz targets)"
fi

echo "== 6/8 Windows component under Wine"
run_leg "the Windows leg" scripts/check-windows.sh "${suffix[@]}"

echo "== 7/8 i386 Linux component"
run_leg "the i386 leg" scripts/check-i386.sh "${suffix[@]}"

echo "== 8/8 bundle and cross-target"
run_leg "the bundle leg" scripts/check-bundle.sh

if [ ${#skipped[@]} -gt 0 ]; then
  printf '== passed, but skipped: %s\n' "${skipped[*]}"
else
  echo "== all legs passed"
fi
