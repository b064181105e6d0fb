#!/usr/bin/env bash
# Builds the optimised tree and runs every benchmark beside OpenSSL, then prints the
# ratios. Repetitions are interleaved so that ours and OpenSSL's share the machine's
# moods. Usage: scripts/bench.sh [REPETITIONS]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh --test
reps=${1:-5}
cmake --preset default >/dev/null
cmake --build --preset default
out=$(mktemp -d)
for b in digest cipher component sealing; do
  echo "bench_$b ..."
  "build/default/bench/$b/bench_$b" --benchmark_repetitions="$reps" \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_out="$out/$b.json" --benchmark_out_format=json
done
# zolvane over a batch of 1,000,000 lines beside the same calls in a loop: each run is one
# long pass, so one repetition (ZOLVANE_BENCH_LINES makes the batch smaller).
echo "bench_cli ..."
build/default/bench/cli/bench_cli --benchmark_out="$out/cli.json" --benchmark_out_format=json
python3 bench/ratios.py "$out"/*.json
