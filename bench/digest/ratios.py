#!/usr/bin/env python3
"""Throughput ratios ours / OpenSSL from a bench_digest JSON report.

    bench_digest --benchmark_repetitions=5 --benchmark_min_time=0.5 \
        --benchmark_format=json > out.json
    python3 bench/digest/ratios.py out.json

Uses the median of the repetitions when there are any, else the single run.
"""
import json
import sys

TARGETS = {"Md5": 0.95, "Sha1": 0.4}


def main(path):
    with open(path) as f:
        report = json.load(f)
    rate = {}
    for b in report["benchmarks"]:
        name = b.get("run_name", b["name"])
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        if b.get("run_type") == "aggregate" or name not in rate:
            rate[name] = b["bytes_per_second"]
    for algo, target in TARGETS.items():
        ours = rate.get(f"BM_{algo}_Ours")
        theirs = rate.get(f"BM_{algo}_OpenSsl")
        if ours is None or theirs is None:
            continue
        ratio = ours / theirs
        verdict = "meets" if ratio >= target else "BELOW"
        print(f"{algo:5s} ours {ours / 2**20:8.1f} MiB/s  OpenSSL {theirs / 2**20:8.1f} MiB/s  "
              f"ratio {ratio:.3f}  ({verdict} target {target})")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "/dev/stdin")
