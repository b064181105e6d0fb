#!/usr/bin/env python3
"""The peak memory of zolvane streaming a batch, by job count and line length.

    python3 bench/cli/stream_memory.py BUILD_DIR     (e.g. build/default)

Runs `zolvane encrypt -j J` over 64 MiB of printable lines (at least 64 lines) of each
length, output to /dev/null, under bench_peak_rss (the program's peak resident memory as
getrusage reports it), and prints the peak in MiB for each job count and line length, with
the peak of an empty input (the program, the host runtime and the component, and one
object per job) first. The README's statement of the memory a batch takes comes from this.
"""
import os
import random
import subprocess
import sys
import tempfile

MiB = 1 << 20
LENGTHS = (32, 4096, 64 * 1024, MiB)
JOBS = (1, 4, 8)
TOTAL = 64 * MiB


def peak(tool, program, args, path, report):
    with open(path, "rb") as stdin, open(os.devnull, "wb") as stdout:
        subprocess.run([tool, report, program, *args], stdin=stdin, stdout=stdout, check=True)
    with open(report) as f:
        return int(f.read()) / MiB


def main(build):
    program = os.path.join(build, "host/cli/zolvane")
    tool = os.path.join(build, "bench/cli/bench_peak_rss")
    rng = random.Random(20261230)
    with tempfile.TemporaryDirectory() as d:
        report = os.path.join(d, "peak")
        inputs = {0: os.path.join(d, "empty")}
        open(inputs[0], "wb").close()
        for length in LENGTHS:
            inputs[length] = os.path.join(d, f"lines-{length}")
            line = bytes(rng.randrange(0x21, 0x7f) for _ in range(length)) + b"\n"
            with open(inputs[length], "wb") as f:
                f.write(line * max(64, TOTAL // len(line)))
        print(f"{'peak MiB':>10}" + "".join(f"{'-j' + str(j):>9}" for j in JOBS))
        for length in (0, *LENGTHS):
            name = "no input" if length == 0 else f"{length} B"
            cells = [peak(tool, program, ["encrypt", "-j", str(j), "--key", "k"],
                          inputs[length], report) for j in JOBS]
            print(f"{name:>10}" + "".join(f"{c:9.1f}" for c in cells))


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
