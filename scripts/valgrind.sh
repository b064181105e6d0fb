#!/usr/bin/env bash
# Runs every GoogleTest binary of a build, and the script shell on one script, under valgrind
# memcheck; any error or leak fails.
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
# The script shell on one script that calls every method (when the shell was built).
shell="$build/host/js/zolvane-js"
if [ -x "$shell" ]; then
  script="$(cd "$(dirname "$0")/.." && pwd)/tests/js/every_method.js"
  echo "valgrind: zolvane-js tests/js/every_method.js"
  if ! valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect \
       "$shell" "$script" >"$shell.valgrind.log" 2>&1; then
    cat "$shell.valgrind.log"
    status=1
  fi
fi
[ $status -eq 0 ] && echo "valgrind: clean"
exit $status
