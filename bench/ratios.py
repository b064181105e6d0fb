#!/usr/bin/env python3
"""Ratios of our benchmarks against their OpenSSL twins, from Google Benchmark JSON reports.

    python3 bench/ratios.py report.json [report.json ...]

Pairing is by name: BM_<Work>_Ours[_<Variant>][/<args>] is measured against
BM_<Work>_OpenSSL[/<args>], the same work done by OpenSSL in the same process. So
BM_Encrypt_Ours/32 pairs with BM_Encrypt_OpenSSL/32, and BM_Sha1_Ours_Portable (a variant
of ours) with BM_Sha1_OpenSSL. Each benchmark's time is the median of its repetitions when
the report has aggregates, else its one run.

A second kind of pair measures the script shell's bridge: BM_<Work>_Bridge[/<args>] (calls
from a script through zolvane-js's bridge) against BM_<Work>_Native[/<args>] (the same calls
from C++ through the interface), both in bench/js.

A third kind compares whole runs of the zolvane program (bench/cli) with the same interface
calls made in a loop, the program with 4 jobs against 1, with 8 jobs and its default against 4,
and sealing long lines against opening them: those pairs do not follow one naming rule, so they
are listed in PROGRAM_ROWS. The speed-up row is judged only where the run had at least as many
cores as it asks for (the report's "cores" context). The program's peak memory on one whole
text over that text's size is a counter of its benchmark (MEMORY_ROWS). Program rows are
judged per report, so one report made on all cores and one under `taskset` each get their
rows, labelled with their core count when there are several.

Each row prints our time over OpenSSL's (below 1: we are faster). A row with a target also
says whether it is met: "time <= x" bounds that ratio, "speed >= x" bounds its inverse (our
throughput over OpenSSL's). Benchmarks of ours without a twin, and twins without ours, are
named at the end: a misspelt name must not drop a row unseen. Exits 1 when a target is missed.
"""
import json
import re
import sys

# Targets the benchmarks were written against, by our benchmark's name (with its arguments).
# kind "time": ours / OpenSSL time at most the bound; "speed": OpenSSL / ours at least it.
TARGETS = {
    "BM_Md5_Ours": ("speed", 0.95),
    "BM_Sha1_Ours": ("speed", 0.40),
    "BM_Fingerprint_Ours": ("time", 0.40),
    # Both sides reading the host string and handing out an NS_Alloc block.
    "BM_FingerprintAlloc_Ours": ("time", 0.80),
    "BM_Key_Ours": ("time", 1.00),
    "BM_EcbEncipher_Ours": ("speed", 2.00),
    "BM_EcbDecipher_Ours": ("speed", 2.00),
    # Sealing with the key loaded before, OpenSSL keeping its schedule too; and rekeying on
    # every round, OpenSSL calling BF_set_key on every round.
    "BM_Encrypt_Ours/32": ("time", 0.70),
    "BM_Decrypt_Ours/32": ("time", 0.70),
    "BM_RekeyEncrypt_Ours/32": ("time", 1.05),
    "BM_Encrypt_Ours/1048576": ("time", 0.28),
    "BM_Decrypt_Ours/1048576": ("time", 0.25),
    "BM_Fingerprint32_Bridge": ("time", 1.50),
}

# zolvane against the loop, and its speed-up with jobs: (row, ours, other, kind, bound, cores).
# kind "time": ours / other at most the bound; "speedup": ours / other at least it (ours is the
# slower run, with fewer jobs).
PROGRAM_ROWS = [
    *[(f"zolvane {work.lower()} -j1 / loop", f"BM_Program_{work}/jobs:1", f"BM_Loop_{work}",
       "time", 1.30, 0) for work in ("Encrypt", "Decrypt", "Rekey")],
    ("zolvane rekey -j4 speed-up", "BM_Program_Rekey/jobs:1", "BM_Program_Rekey/jobs:4",
     "speedup", 2.50, 4),
    # More jobs, or the default, must not cost time against 4 (on any number of cores).
    ("zolvane encrypt -j8 / -j4", "BM_Program_Encrypt/jobs:8", "BM_Program_Encrypt/jobs:4",
     "time", 1.05, 0),
    ("zolvane encrypt default jobs / -j4", "BM_Program_EncryptDefault",
     "BM_Program_Encrypt/jobs:4", "time", 1.05, 0),
    # 4 KiB lines: four jobs on four cores, where the reading is the serial share.
    ("zolvane encrypt -j4 speed-up, 4 KiB lines", "BM_Program_EncryptLong/jobs:1",
     "BM_Program_EncryptLong/jobs:4", "speedup", 3.20, 4),
    # 4 KiB lines at one job: sealing writes twice the bytes opening does, and no more time
    # than that share of it.
    ("zolvane encrypt -j1 / decrypt -j1, 4 KiB lines", "BM_Program_EncryptLong/jobs:1",
     "BM_Program_DecryptLong/jobs:1", "time", 1.20, 0),
]
# ECB against the core's own limit (bench/cipher's BM_CoreCalibration measures the cycle time
# and the integer operations per cycle): a round of one block is 4 table loads and about 10
# integer operations, and ECB blocks are independent, so with enough blocks in flight 16 rounds
# over 8 bytes take 10 * 16 / 8 operations per byte on the core's ALUs. (row, benchmark, bound).
ECB_OPERATIONS_PER_BYTE = 10 * 16 / 8
ECB_ROWS = [("Blowfish-ECB 64 KiB encipher / core bound", "BM_EcbEncipher_Ours", 1.25),
            ("Blowfish-ECB 64 KiB decipher / core bound", "BM_EcbDecipher_Ours", 1.25)]
# (row, benchmark, counter, bound): the counter's median at most the bound.
MEMORY_ROWS = [
    (f"zolvane encrypt --whole peak / text, {mib} MiB", f"BM_Program_WholePeak/mib:{mib}",
     "peak_per_byte", 3.20) for mib in (128, 256)
]
PROGRAM_NAMES = ({name for row in PROGRAM_ROWS for name in row[1:3]} |
                 {row[1] for row in MEMORY_ROWS})
# What Google Benchmark appends to a name for its run options; not part of the pairing.
RUN_OPTIONS = re.compile(r"/(?:iterations:\d+|repeats:\d+|real_time|manual_time|process_time)")

OURS = re.compile(r"^(?P<work>BM_\w+?)_Ours(?:_(?P<variant>\w+))?(?P<args>/.*)?$")
THEIRS = re.compile(r"^BM_\w+?_OpenSSL(?:/.*)?$")
BRIDGE = re.compile(r"^(?P<work>BM_\w+?)_Bridge(?P<args>/.*)?$")
NATIVE = re.compile(r"^BM_\w+?_Native(?:/.*)?$")
UNIT = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def twin(name):
    """The OpenSSL twin's name of one of our benchmarks, or None if the name is not ours."""
    m = OURS.match(name)
    if m:
        return f"{m['work']}_OpenSSL{m['args'] or ''}"
    m = BRIDGE.match(name)
    if m:
        return f"{m['work']}_Native{m['args'] or ''}"
    return None


def times(reports):
    """Benchmark name -> seconds per iteration (median aggregate over a single run)."""
    medians, singles = {}, {}
    for report in reports:
        for b in report["benchmarks"]:
            name = RUN_OPTIONS.sub("", b.get("run_name", b["name"]))
            seconds = b["real_time"] * UNIT[b.get("time_unit", "ns")]
            if b.get("run_type") == "aggregate":
                if b.get("aggregate_name") == "median":
                    medians[name] = seconds
            else:
                singles.setdefault(name, seconds)
    return {**singles, **medians}


def counters(reports, counter):
    """Benchmark name -> the counter's median (or its one run), for benchmarks that have it."""
    medians, singles = {}, {}
    for report in reports:
        for b in report["benchmarks"]:
            if counter not in b:
                continue
            name = RUN_OPTIONS.sub("", b.get("run_name", b["name"]))
            if b.get("run_type") == "aggregate":
                if b.get("aggregate_name") == "median":
                    medians[name] = b[counter]
            else:
                singles.setdefault(name, b[counter])
    return {**singles, **medians}


def spreads(reports):
    """Benchmark name -> (min, max) seconds over its single runs (the repetitions)."""
    out = {}
    for report in reports:
        for b in report["benchmarks"]:
            if b.get("run_type") == "aggregate":
                continue
            name = RUN_OPTIONS.sub("", b.get("run_name", b["name"]))
            seconds = b["real_time"] * UNIT[b.get("time_unit", "ns")]
            low, high = out.get(name, (seconds, seconds))
            out[name] = (min(low, seconds), max(high, seconds))
    return out


def bytes_per_run(reports):
    """Benchmark name -> bytes one iteration processes, for benchmarks that count bytes."""
    out = {}
    for report in reports:
        for b in report["benchmarks"]:
            if "bytes_per_second" in b and b.get("run_type") != "aggregate":
                name = RUN_OPTIONS.sub("", b.get("run_name", b["name"]))
                seconds = b["real_time"] * UNIT[b.get("time_unit", "ns")]
                out.setdefault(name, round(b["bytes_per_second"] * seconds))
    return out


def ecb_rows(reports, t):
    """(row, ns/B, bound ns/B, ratio, target text, met) for each ECB row whose benchmark and
    the calibration are in the reports."""
    cycle = counters(reports, "ns_per_cycle").get("BM_CoreCalibration")
    alus = counters(reports, "alu_per_cycle").get("BM_CoreCalibration")
    sizes = bytes_per_run(reports)
    out = []
    if not cycle or not alus:
        return out
    bound = ECB_OPERATIONS_PER_BYTE / alus * cycle
    for row, name, most in ECB_ROWS:
        if name in t and sizes.get(name):
            per_byte = t[name] * 1e9 / sizes[name]
            ratio = per_byte / bound
            out.append((row, per_byte, bound, ratio, f"time <= {most:.2f}", ratio <= most))
    return out


def shown(seconds):
    for unit in ("s", "ms", "us", "ns"):
        if seconds >= UNIT[unit] or unit == "ns":
            return f"{seconds / UNIT[unit]:.3g} {unit}"


def rows(t):
    """(ours, theirs, ratio, target text or "", met) for each pair, in the reports' order;
    then the names left unpaired."""
    paired, used = [], set()
    for name in t:
        other = twin(name)
        if other is None or other not in t:
            continue
        used.update((name, other))
        ratio = t[name] / t[other]
        text, met = "", True
        if name in TARGETS:
            kind, bound = TARGETS[name]
            if kind == "time":
                text, met = f"time <= {bound:.2f}", ratio <= bound
            else:
                text, met = f"speed >= {bound:.2f}", 1 / ratio >= bound
        paired.append((name, other, ratio, text, met))
    for row, ours, other, kind, bound, _cores in PROGRAM_ROWS:
        if ours in t and other in t:
            used.update((ours, other))
    used.update(row[1] for row in MEMORY_ROWS if row[1] in t)
    unpaired = [n for n in t if n not in used and
                (n in PROGRAM_NAMES or
                                        any(rule.match(n) for rule in (OURS, THEIRS, BRIDGE, NATIVE)))]
    return paired, unpaired


def program_rows(t, cores):
    """(row, ratio, target text, met or None when not judged) for each program row present."""
    out = []
    for row, ours, other, kind, bound, need in PROGRAM_ROWS:
        if ours not in t or other not in t:
            continue
        ratio = t[ours] / t[other]
        met = ratio <= bound if kind == "time" else ratio >= bound
        text = f"{'time <=' if kind == 'time' else 'speed-up >='} {bound:.2f}"
        out.append((row, ratio, text, met if cores >= need else None))
    return out


def memory_rows(reports):
    """(row, median of the counter, target text, met) for each memory row present."""
    out = []
    for row, name, counter, bound in MEMORY_ROWS:
        value = counters(reports, counter).get(name)
        if value is not None:
            out.append((row, value, f"peak <= {bound:.2f}x text", value <= bound))
    return out


def main(paths):
    reports = []
    for path in paths:
        with open(path) as f:
            reports.append(json.load(f))
    t = times(reports)
    paired, unpaired = rows(t)
    width = max([len(p[0]) for p in paired] + [10])
    if any(name in PROGRAM_NAMES for name in t):
        width = max([width] + [len(row[0]) + 10 for row in PROGRAM_ROWS + MEMORY_ROWS])
    width = max([width] + [len(row[0]) for row in ECB_ROWS])
    spread = spreads(reports)
    sizes = bytes_per_run(reports)

    def with_spread(name):
        low, high = spread.get(name, (t[name], t[name]))
        return f"{shown(t[name])} ({shown(low)}-{shown(high)})"

    def per_byte(name):
        return f"{t[name] * 1e9 / sizes[name]:.3f} ns/B" if sizes.get(name) else ""

    print(f"{'ours':{width}}  {'ours: median (min-max)':>30}  {'twin: median (min-max)':>30}"
          f"  {'ours/twin time':>17}  target")
    missed = 0
    for name, other, ratio, text, met in paired:
        missed += not met
        verdict = "" if not text else ("  met" if met else "  MISSED")
        bytes_text = (f"  [{per_byte(name)} / {per_byte(other)}]" if sizes.get(name) else "")
        print(f"{name:{width}}  {with_spread(name):>30}  {with_spread(other):>30}"
              f"  {ratio:16.3f}x  {text}{verdict}{bytes_text}")
    for row, ns, bound, ratio, text, met in ecb_rows(reports, t):
        missed += not met
        print(f"{row:{width}}  {f'{ns:.3f} ns/B':>30}  {f'bound {bound:.3f} ns/B':>30}"
              f"  {ratio:16.3f}x  {text}  {'met' if met else 'MISSED'}")
    # Program rows report by report: a run on all cores and one under taskset are two.
    program_reports = [r for r in reports
                       if any(RUN_OPTIONS.sub("", b.get("run_name", b["name"])) in PROGRAM_NAMES
                              for b in r["benchmarks"])]
    for report in program_reports:
        # A run under taskset names its cores (scripts/bench.sh: --benchmark_context); the
        # report's own count is the machine's, whatever the process may use.
        context = report.get("context", {})
        report_cores = int(context.get("taskset_cores", context.get("cores", "0")))
        label = f" [{report_cores} cores]" if len(program_reports) > 1 else ""
        names = {r[0]: (r[1], r[2]) for r in PROGRAM_ROWS}
        report_times = times([report])
        report_spread = spreads([report])
        for row, ratio, text, met in program_rows(report_times, report_cores):
            missed += met is False
            verdict = (f"not judged ({report_cores} cores)" if met is None else
                       ("met" if met else "MISSED"))
            runs = []
            for name in names[row]:
                low, high = report_spread.get(name, (report_times[name],) * 2)
                runs.append(f"{shown(report_times[name])} ({shown(low)}-{shown(high)})")
            print(f"{row + label:{width}}  {runs[0]:>30}  {runs[1]:>30}  {ratio:16.3f}x  {text}"
                  f"  {verdict}")
        for row, value, text, met in memory_rows([report]):
            missed += not met
            print(f"{row + label:{width}}  {'':>30}  {'':>30}  {value:16.3f}x  {text}  "
                  f"{'met' if met else 'MISSED'}")
    if unpaired:
        print("unpaired (no twin by the naming rule): " + ", ".join(unpaired))
    return 1 if missed else 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1:]))
