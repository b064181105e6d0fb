#!/usr/bin/env bash
# Builds the optimised tree and runs every benchmark beside OpenSSL, then prints the
# ratios once, from the JSON reports (bench/ratios.py). Repetitions are interleaved so that
# ours and OpenSSL's share the machine's moods.
# Usage: scripts/bench.sh [REPETITIONS]   (reports go to build/default/bench-results/)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --test
reps=${1:-5}
# Colour only for a terminal: a log or a pipe gets plain text.
if [ -t 1 ]; then color=true; else color=false; fi
cmake --preset default >/dev/null
cmake --build --preset default
out=build/default/bench-results
mkdir -p "$out"
for b in digest cipher component sealing; do
  echo "bench_$b ..."
  "build/default/bench/$b/bench_$b" --benchmark_repetitions="$reps" \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_color="$color" \
    --benchmark_out="$out/$b.json" --benchmark_out_format=json
done
echo "JSON reports: $(cd "$out" && pwd)/{digest,cipher,component,sealing}.json"
status=0
python3 bench/ratios.py "$out"/digest.json "$out"/cipher.json "$out"/component.json \
  "$out"/sealing.json || status=$?
# zolvane over a batch of 1,000,000 lines beside the same calls in a loop: each run is one
# long pass, so one repetition (ZOLVANE_BENCH_LINES makes the batch smaller).
echo "bench_cli ..."
build/default/bench/cli/bench_cli --benchmark_color="$color" \
  --benchmark_out="$out/cli.json" --benchmark_out_format=json
echo "JSON report: $(cd "$out" && pwd)/cli.json"
python3 bench/cli/ratios.py "$out"/cli.json || status=$?
exit $status
