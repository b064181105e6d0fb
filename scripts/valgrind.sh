#!/usr/bin/env bash
# Runs every GoogleTest binary of a build, and the script shell on its scripts and fault cases, under valgrind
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
# The script shell (when the shell was built): the scripts that call every method and walk the
# bridge, and the shell's fault cases, each shell run under memcheck.
shell="$build/host/js/zolvane-js"
if [ -x "$shell" ]; then
  source_dir="$(cd "$(dirname "$0")/.." && pwd)"
  js="$source_dir/tests/js"
  memcheck="valgrind --quiet --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect"
  for script in every_method methods bridge strict_bytes; do
    echo "valgrind: zolvane-js tests/js/$script.js"
    prelude=()
    [ "$script" = every_method ] || prelude=(-f "$js/assert.js" -f "$build/tests/js/oracle.js")
    # The refusing conversion is its own path through the bridge.
    [ "$script" = strict_bytes ] && prelude=(--strict-bytes "${prelude[@]}")
    if ! $memcheck "$shell" "${prelude[@]}" "$js/$script.js" >"$shell.valgrind.log" 2>&1; then
      cat "$shell.valgrind.log"
      status=1
    fi
  done
  echo "valgrind: zolvane-js fault cases (tests/js/test_faults.py)"
  if ! python3 "$js/test_faults.py" --wrapper "$memcheck" --shell "$shell" \
       --testing-shell "$build/tests/js/zolvane-js-testing" --zolvane "$build/host/cli/zolvane" \
       --component "$build/component/libZolvaneTools.so" \
       --shared-component "$build/tests/js/libjs_shared_component.so" \
       --no-address-limit "valgrind aborts on a failed new" >"$shell.faults.valgrind.log" 2>&1; then
    cat "$shell.faults.valgrind.log"
    status=1
  fi
fi
[ $status -eq 0 ] && echo "valgrind: clean"
exit $status
