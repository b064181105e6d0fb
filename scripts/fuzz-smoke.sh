#!/usr/bin/env bash
# Runs each libFuzzer target of a build for a bounded time from its committed seeds.
# Usage: scripts/fuzz-smoke.sh BUILD_DIR SECONDS
set -euo pipefail
# Inputs larger than libFuzzer's default, per target: the typelib target's seeds include
# files of a few thousand methods or entries (hostile-*.xpt, from
# tests/xpt/hostile_typelibs.py at scale 1/32), on which a reader whose work grows with
# the square of the file shows it; room to grow them to four times that.
max_len() {
  case $1 in
    fuzz_typelib) echo 65536 ;;
    *) echo 0 ;;  # libFuzzer's own choice
  esac
}
# A budget per input, per target: the typelib target's input is at most 64 KiB, which a
# reader in proportion to its file reads, checks and dumps in milliseconds, the whole
# process staying near 130 MB; the seed hostile-problem-descriptor.xpt (60 KB, a problem in
# every param) took the process to 420 MB when every problem's text was built. Over the
# budget is a finding.
# The typelib target's memory budget holds the process: AddressSanitizer's quarantine of
# freed blocks (256 MB by default) is kept small there so that the budget measures the input.
rss_limit_mb() {
  case $1 in
    fuzz_typelib) echo 320 ;;
    *) echo 2048 ;;
  esac
}
quarantine_mb() {
  case $1 in
    fuzz_typelib) echo 16 ;;
    *) echo 256 ;;
  esac
}
timeout_seconds() {
  case $1 in
    fuzz_typelib) echo 10 ;;
    *) echo 60 ;;
  esac
}
build=${1:?build directory}
seconds=${2:-20}
status=0
while IFS= read -r bin; do
  name=$(basename "$bin")
  corpus=$(mktemp -d)
  seeds=fuzz/seeds/$name
  [ -d "$seeds" ] && cp -r "$seeds"/. "$corpus"/
  echo "fuzz: $name for ${seconds}s"
  if ! ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=$(quarantine_mb "$name")" \
       "$bin" -max_total_time="$seconds" -max_len="$(max_len "$name")" \
       -rss_limit_mb="$(rss_limit_mb "$name")" -timeout="$(timeout_seconds "$name")" \
       -print_final_stats=0 "$corpus" \
       >"$build/$name.log" 2>&1; then
    tail -n 40 "$build/$name.log"
    status=1
  fi
  rm -rf "$corpus"
done < <(find "$build/fuzz" -type f -executable -name 'fuzz_*' 2>/dev/null | sort)
exit $status
