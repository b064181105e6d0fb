#!/usr/bin/env bash
# Runs each libFuzzer target of a build for a bounded time from its committed seeds.
# Usage: scripts/fuzz-smoke.sh BUILD_DIR SECONDS
set -euo pipefail
build=${1:?build directory}
seconds=${2:-20}
status=0
while IFS= read -r bin; do
  name=$(basename "$bin")
  corpus=$(mktemp -d)
  seeds=fuzz/seeds/$name
  [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
  echo "fuzz: $name for ${seconds}s"
  if ! "$bin" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 "$corpus" \
       >"$build/$name.log" 2>&1; then
    tail -n 40 "$build/$name.log"
    status=1
  fi
  rm -rf "$corpus"
done < <(find "$build/fuzz" -type f -executable -name 'fuzz_*' 2>/dev/null | sort)
exit $status
