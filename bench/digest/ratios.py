#!/usr/bin/env python3
"""Throughput ratios ours / OpenSSL from a bench_digest JSON report.

    bench_digest --benchmark_repetitions=5 --benchmark_min_time=0.5 \
        --benchmark_format=json > out.json
    python3 bench/digest/ratios.py out.json

Uses the median of the repetitions when there are any, else the single run.
"""
import json
import sys

# (label, ours, OpenSSL, target or None)
PAIRS = [
    ("Md5", "BM_Md5_Ours", "BM_Md5_OpenSsl", 0.95),
    ("Sha1", "BM_Sha1_Ours", "BM_Sha1_OpenSsl", 0.4),
    ("Sha1 portable", "BM_Sha1_OursPortable", "BM_Sha1_OpenSsl", None),
    ("Sha1 16 B", "BM_Sha1Short_Ours", "BM_Sha1Short_OpenSsl", None),
    # not against OpenSSL: the SHA extensions over the portable code, per call
    ("Sha1 16 B hw/portable", "BM_Sha1Short_Ours", "BM_Sha1Short_OursPortable", None),
]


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
    for label, ours_name, theirs_name, target in PAIRS:
        ours = rate.get(ours_name)
        theirs = rate.get(theirs_name)
        if ours is None or theirs is None:
            continue
        ratio = ours / theirs
        if target is None:
            verdict = "no target"
        else:
            verdict = ("meets" if ratio >= target else "BELOW") + f" target {target}"
        print(f"{label:21s} ours {ours / 2**20:8.1f} MiB/s  other {theirs / 2**20:8.1f} MiB/s  "
              f"ratio {ratio:.3f}  ({verdict})")

if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "/dev/stdin")
