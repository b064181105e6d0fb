#!/usr/bin/env python3
"""Start-up of zolvane-js -e '' against the engine's own shell js102 -e '' (same package).

    python3 bench/js/startup.py ZOLVANE_JS [RUNS]

Runs the two commands alternately RUNS times (default 30), prints the median and minimum
wall time of each and the ratio of the medians. Exits 1 when the ratio is above the
target (1.3), 2 when a command fails or js102 is missing.
"""
import shutil
import statistics
import subprocess
import sys
import time

TARGET = 1.3


def once(command):
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"startup.py: {' '.join(command)} failed: {done.stderr.decode(errors='replace')}")
    return elapsed


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    ours = [sys.argv[1], "-e", ""]
    engine = shutil.which("js102")
    if not engine:
        print("startup.py: js102 not found (package libmozjs-102-dev)", file=sys.stderr)
        return 2
    theirs = [engine, "-e", ""]
    runs = int(sys.argv[2]) if len(sys.argv) == 3 else 30
    once(ours), once(theirs)  # warm the page cache
    times = {"zolvane-js": [], "js102": []}
    for _ in range(runs):
        times["zolvane-js"].append(once(ours))
        times["js102"].append(once(theirs))
    for name, values in times.items():
        print(f"{name:>10} -e '': median {statistics.median(values) * 1e3:6.1f} ms, "
              f"min {min(values) * 1e3:6.1f} ms ({runs} runs)")
    ratio = statistics.median(times["zolvane-js"]) / statistics.median(times["js102"])
    verdict = "ok" if ratio <= TARGET else "MISSED"
    print(f"start-up ratio zolvane-js / js102: {ratio:.2f} (target <= {TARGET}) {verdict}")
    return 0 if ratio <= TARGET else 1


if __name__ == "__main__":
    sys.exit(main())
