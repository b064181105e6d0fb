#!/usr/bin/env bash
# Runs every GoogleTest binary of a build under valgrind memcheck; any error or leak fails.
# Usage: scripts/valgrind.sh BUILD_DIR
set -euo pipefail
build=${1:?build directory}
status=0
while IFS= read -r bin; do
  echo "valgrind: ${bin#"$build"/}"
  if ! valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
       "$bin" --gtest_brief=1 >"$bin.valgrind.log" 2>&1; then
    cat "$bin.valgrind.log"
    status=1
  fi
done < <(find "$build/tests" -type f -executable ! -name '*.so' ! -path '*/CMakeFiles/*' \
           -exec grep -aq -- 'gtest_list_tests' {} \; -print | sort)
[ $status -eq 0 ] && echo "valgrind: clean"
exit $status
