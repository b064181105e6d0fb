#!/usr/bin/env bash
# Builds the optimised tree and runs every benchmark beside OpenSSL, then prints the
# ratios. Repetitions are interleaved so that ours and OpenSSL's share the machine's
# moods. Usage: scripts/bench.sh [REPETITIONS]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
reps=${1:-5}
cmake --preset default >/dev/null
cmake --build --preset default
out=$(mktemp -d)
for b in digest cipher component sealing js; do
  [ -x "build/default/bench/$b/bench_$b" ] || continue
  echo "bench_$b ..."
  "build/default/bench/$b/bench_$b" --benchmark_repetitions="$reps" \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_out="$out/$b.json" --benchmark_out_format=json
done
status=0
python3 bench/ratios.py "$out"/*.json || status=$?
if [ -x build/default/host/js/zolvane-js ]; then
  python3 bench/js/startup.py build/default/host/js/zolvane-js || status=$?
fi
exit $status
