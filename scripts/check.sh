#!/usr/bin/env bash
# The whole test suite, as one matrix:
#   1. optimised build, warnings as errors, every test (ctest)
#   2. ASan + UBSan build, every test
#   3. ThreadSanitizer build of the libraries and the threads test only (a few seconds)
#   4. valgrind memcheck over the unit-test binaries of the optimised build, and zolvane
#   5. libFuzzer smoke: each fuzz target for a bounded time (when clang is there)
# Exits non-zero on the first failing leg. ZOLVANE_FUZZ_SECONDS bounds each fuzz run.
set -euo pipefail
cd "$(dirname "$0")/.."

"$(dirname "$0")/deps.sh" --test
jobs=$(nproc)

echo "== 1/5 optimised build (-Werror) and tests"
cmake --workflow --preset ci

echo "== 2/5 ASan + UBSan build and tests"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  cmake --workflow --preset asan

echo "== 3/5 ThreadSanitizer: the threads test"
cmake --workflow --preset tsan

echo "== 4/5 valgrind memcheck"
scripts/valgrind.sh build/ci
# zolvane with several jobs, through a pipe of two: threads, batches and both keys of rekey.
memcheck=(valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect)
seq 1 3000 | "${memcheck[@]}" build/ci/host/cli/zolvane encrypt -j 3 --key k |
  "${memcheck[@]}" build/ci/host/cli/zolvane rekey -j 2 --from k --to other >/dev/null
echo "valgrind: zolvane clean"
echo "valgrind: zolvane out of memory and threads that cannot start: skipped (valgrind aborts on a failed new; leg 1 tests them under an address-space limit)"

echo "== 5/5 fuzz smoke"
if command -v clang++ >/dev/null && [ -d fuzz ] && [ -f fuzz/CMakeLists.txt ]; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs"
  scripts/fuzz-smoke.sh build/fuzz "${ZOLVANE_FUZZ_SECONDS:-20}"
else
  echo "fuzz smoke skipped (no clang++ or no fuzz targets)"
fi

echo "== all legs passed"
