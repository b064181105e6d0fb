#!/usr/bin/env python3
"""Ratios of our benchmarks against OpenSSL's, from Google Benchmark JSON reports.

    python3 bench/ratios.py report.json [report.json ...]

Each row pairs one of our benchmarks with the OpenSSL benchmark of the same work in the
same process, and compares medians when the run had repetitions. `time` rows report
our time over OpenSSL's (lower is better); `rate` rows report our throughput over
OpenSSL's (higher is better). A row whose benchmarks are missing from the reports is
skipped. Exits 1 when a row misses its target.
"""
import json
import sys

# (what, ours, OpenSSL, kind, target)
ROWS = [
    ("MD5, 1 MiB", "BM_Md5_Ours", "BM_Md5_OpenSsl", "rate", 0.95),
    ("SHA-1, 1 MiB", "BM_Sha1_Ours", "BM_Sha1_OpenSsl", "rate", 0.40),
    ("Fingerprint, 32 B", "BM_Fingerprint_Ours", "BM_Fingerprint_OpenSsl", "time", 0.40),
    ("Blowfish keying", "BM_Key_Ours_SetCipherKey", "BM_Key_OpenSSL_BF_set_key", "time", 1.00),
    ("Blowfish ECB encipher, 64 KiB", "BM_Ecb_Ours_EncipherBuffer", "BM_Ecb_OpenSSL_Encrypt",
     "rate", 2.00),
    ("Blowfish ECB decipher, 64 KiB", "BM_Ecb_Ours_DecipherBuffer", "BM_Ecb_OpenSSL_Decrypt",
     "rate", 2.00),
    ("Encrypt, 32 B", "BM_Encrypt_Zolvane/32", "BM_Encrypt_OpenSSL/32", "time", 1.05),
    ("Decrypt, 32 B", "BM_Decrypt_Zolvane/32", "BM_Decrypt_OpenSSL/32", "time", 1.05),
    ("Encrypt, 1 MiB", "BM_Encrypt_Zolvane/1048576", "BM_Encrypt_OpenSSL/1048576", "time", 0.60),
    ("Decrypt, 1 MiB", "BM_Decrypt_Zolvane/1048576", "BM_Decrypt_OpenSSL/1048576", "time", 0.60),
    # zolvane-js: a script loop over the bridge against the same calls from C++ (bench/js).
    ("Script fingerprint, 32 B", "BM_Script_Fingerprint32", "BM_Native_Fingerprint32", "time", 1.50),
    ("Script setKey, 32 B", "BM_Script_SetKey32", "BM_Native_SetKey32", "time", 1.50),
]


UNIT = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def times(paths):
    """Benchmark name -> seconds per iteration: the median of its repetitions when the
    report has aggregates, else its one run."""
    medians, singles = {}, {}
    for path in paths:
        with open(path) as f:
            report = json.load(f)
        for b in report["benchmarks"]:
            name = b.get("run_name", b["name"])
            seconds = b["real_time"] * UNIT[b.get("time_unit", "ns")]
            if b.get("run_type") == "aggregate":
                if b.get("aggregate_name") == "median":
                    medians[name] = seconds
            else:
                singles.setdefault(name, seconds)
    return {**singles, **medians}


def main(paths):
    t = times(paths)
    missed = 0
    print(f"{'what':34} {'ratio':>7}  {'target':>8}")
    for what, ours, theirs, kind, target in ROWS:
        if ours not in t or theirs not in t:
            continue
        if kind == "time":
            ratio = t[ours] / t[theirs]
            ok = ratio <= target
            shown = f"<= {target:.2f}"
            label = "time"
        else:
            ratio = t[theirs] / t[ours]
            ok = ratio >= target
            shown = f">= {target:.2f}"
            label = "rate"
        missed += not ok
        print(f"{what:34} {ratio:6.2f}x  {shown:>8}  {label}{'' if ok else '  MISSED'}")
    return 1 if missed else 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1:]))
