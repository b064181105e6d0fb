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
benches="digest cipher component sealing"
# The script shell's benchmark, when the shell is built (ZOLVANE_BUILD_SCRIPT_HOST).
[ -x build/default/bench/js/bench_js ] && benches="$benches js"
# The single-thread benchmarks run pinned to one core, and the job-count rows once more on
# four: by default the first cores this process may use; on a shared machine name idle ones
# (ZOLVANE_BENCH_CORE=5 ZOLVANE_BENCH_CORES4=8,9,10,11). The JSON reports keep every
# repetition (the console shows only the aggregates), so that the ratios give min and max.
allowed=$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0)))))')
core=${ZOLVANE_BENCH_CORE:-${allowed%%,*}}
cores4=${ZOLVANE_BENCH_CORES4:-$(echo "$allowed" | cut -d, -f1-4)}
pin=()
if command -v taskset >/dev/null && taskset -c "$core" true 2>/dev/null; then
  pin=(taskset -c "$core")
  echo "single-thread benchmarks on core $core"
fi
for b in $benches; do
  echo "bench_$b ..."
  "${pin[@]}" "build/default/bench/$b/bench_$b" --benchmark_repetitions="$reps" \
    --benchmark_enable_random_interleaving=true --benchmark_display_aggregates_only=true \
    --benchmark_color="$color" \
    --benchmark_out="$out/$b.json" --benchmark_out_format=json
done
# zolvane over a batch of 1,000,000 lines beside the same calls in a loop, at other job
# counts, on long lines and on one whole text (ZOLVANE_BENCH_LINES makes the batch smaller).
# Each run is one pass; the passes are repeated (at least 5 times) and interleaved, so that
# medians decide and one noisy pass can neither pass nor fail a row.
cli_reps=$(( reps < 5 ? 5 : reps ))
cli_flags=(--benchmark_repetitions="$cli_reps" --benchmark_enable_random_interleaving=true
           --benchmark_display_aggregates_only=true --benchmark_color="$color"
           --benchmark_out_format=json)
echo "bench_cli ..."
build/default/bench/cli/bench_cli "${cli_flags[@]}" --benchmark_out="$out/cli.json"
benches="$benches cli"
# The job counts once more on four cores and on two, as a smaller machine (or a busy one)
# gives them; the reports name their cores for bench/ratios.py.
if command -v taskset >/dev/null && [ "$(echo "$cores4" | tr ',' '\n' | wc -l)" -eq 4 ] &&
   taskset -c "$cores4" true 2>/dev/null; then
  echo "bench_cli on cores $cores4 ..."
  taskset -c "$cores4" build/default/bench/cli/bench_cli "${cli_flags[@]}" \
    --benchmark_filter='BM_Program_(Encrypt|Rekey)(/jobs:[148]|Default|Long/jobs:[14])' \
    --benchmark_context=taskset_cores=4 --benchmark_out="$out/cli-4cores.json"
  benches="$benches cli-4cores"
fi
two=$(echo "$allowed" | cut -d, -f1-2)
if command -v taskset >/dev/null && taskset -c "$two" true 2>/dev/null; then
  echo "bench_cli on cores $two ..."
  taskset -c "$two" build/default/bench/cli/bench_cli "${cli_flags[@]}" \
    --benchmark_filter='BM_Program_Encrypt(/jobs:[48]|Default)' \
    --benchmark_context=taskset_cores=2 --benchmark_out="$out/cli-2cores.json"
  benches="$benches cli-2cores"
fi
echo "JSON reports: $(cd "$out" && pwd)/{${benches// /,}}.json"
reports=()
for b in $benches; do reports+=("$out/$b.json"); done
status=0
python3 bench/ratios.py "${reports[@]}" || status=$?
# Start-up of zolvane-js -e '' against the engine's own js102 -e ''.
if [ -x build/default/host/js/zolvane-js ]; then
  python3 bench/js/startup.py build/default/host/js/zolvane-js || status=$?
fi
exit $status
