#!/usr/bin/env python3
"""Lists the symbol versions a library needs and fails when one passes the stated
baseline, so that a change raising the oldest system the component loads on is seen.

Run: python3 check_symbol_versions.py READELF LIBRARY [--sysv-hash] FAMILY=VERSION...
     e.g. ... --sysv-hash GLIBC=2.5 GLIBCXX=3.4.8 CXXABI=1.3.1 GCC=4.2.0

A needed version of a family the baseline does not name fails too. --sysv-hash also fails
a library without a DT_HASH table (a loader older than GNU hash tables reads only that one).
"""

import re
import subprocess
import sys


def version(text):
    return tuple(int(p) for p in text.split("."))


def main(argv):
    if len(argv) < 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    readelf, library = argv[1], argv[2]
    baseline = {}
    items = argv[3:]
    sysv_hash = "--sysv-hash" in items
    items = [item for item in items if item != "--sysv-hash"]
    for item in items:
        family, _, v = item.partition("=")
        baseline[family] = v
    out = subprocess.run([readelf, "-V", "--wide", library], capture_output=True, text=True,
                         check=True).stdout
    # Only the needs section: what the library asks of the libraries it links.
    needs = out.split(".gnu.version_r", 1)[1] if ".gnu.version_r" in out else ""
    needed = sorted(set(re.findall(r"Name: ([A-Z_]+?)_([0-9][0-9.]*)", needs)),
                    key=lambda fv: (fv[0], version(fv[1])))
    print(f"{library}: needs " + " ".join(f"{f}_{v}" for f, v in needed))
    highest = {}
    for family, v in needed:
        if family not in highest or version(v) > version(highest[family]):
            highest[family] = v
    failures = []
    if sysv_hash:
        dynamic = subprocess.run([readelf, "-d", "--wide", library], capture_output=True,
                                 text=True, check=True).stdout
        has_hash = re.search(r"\(HASH\)", dynamic) is not None
        print(f"{library}: DT_HASH {'present' if has_hash else 'MISSING'}")
        if not has_hash:
            failures.append("DT_HASH")
    for family, v in sorted(highest.items()):
        limit = baseline.get(family)
        verdict = "ok"
        if limit is None:
            verdict = "NOT IN THE BASELINE"
            failures.append(family)
        elif version(v) > version(limit):
            verdict = f"PASSES THE BASELINE {limit}"
            failures.append(family)
        print(f"{library}: highest {family}_{v}, baseline {limit or '-'}: {verdict}")
    if not needed:
        print(f"{library}: no versioned symbols found", file=sys.stderr)
        return 1
    if failures:
        print("the oldest system the component loads on has moved: update the README's "
              "baseline if that is intended", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
