#!/usr/bin/env python3
"""Ratios of the zolvane program against the interface called in a loop, from bench_cli's
Google Benchmark JSON report.

    python3 bench/cli/ratios.py cli.json

Rows: zolvane encrypt, decrypt and rekey with one job over the same calls in a loop
(target: at most 1.30); and rekey with 1 job over rekey with 4 jobs, i.e. the speed-up
(target: at least 2.50, judged only where the run had at least 4 cores; the report's
context says how many there were). Medians when the run had repetitions. Exits 1 when a
judged target is missed.
"""
import json
import sys

UNIT = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
SUFFIX = "/iterations:1/real_time"


def main(path):
    with open(path) as f:
        report = json.load(f)
    medians, singles = {}, {}
    for b in report["benchmarks"]:
        name = b.get("run_name", b["name"]).removesuffix(SUFFIX)
        seconds = b["real_time"] * UNIT[b.get("time_unit", "ns")]
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                medians[name] = seconds
        else:
            singles.setdefault(name, seconds)
    t = {**singles, **medians}
    cores = int(report.get("context", {}).get("cores", "0"))
    lines = report.get("context", {}).get("lines", "?")
    print(f"zolvane over {lines} lines of 32 bytes, {cores} cores")
    rows = [(f"{work.lower()} -j1 / loop", f"BM_Program_{work}/jobs:1", f"BM_Loop_{work}",
             "time <=", 1.30, True) for work in ("Encrypt", "Decrypt", "Rekey")]
    rows.append(("rekey speed-up, 4 jobs", "BM_Program_Rekey/jobs:1", "BM_Program_Rekey/jobs:4",
                 "speed >=", 2.50, cores >= 4))
    missed = 0
    for what, top, bottom, kind, bound, judged in rows:
        if top not in t or bottom not in t:
            print(f"{what:24} missing from the report")
            continue
        ratio = t[top] / t[bottom]
        met = ratio <= bound if kind == "time <=" else ratio >= bound
        verdict = ("met" if met else "MISSED") if judged else f"not judged ({cores} cores)"
        missed += judged and not met
        print(f"{what:24} {ratio:6.2f}x  {kind} {bound:.2f}  {verdict}")
    return 1 if missed else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
