#!/usr/bin/env python3
"""Checks a PE DLL's export and import tables, as objdump -p prints them.

    pe_tables.py OBJDUMP DLL --exports NAME[,NAME...] [--imports DLL=NAME[,NAME...] ...]
                 [--system DLL[,DLL...]]

--exports: the exported names must be exactly these. --imports: from that DLL exactly these
names. --system: DLLs from which any names may be imported. No other DLL may be imported (so
no compiler runtime DLL either). DLL names compare case-insensitively, as Windows does.
"""
import argparse
import re
import subprocess
import sys


def tables(objdump, dll):
    text = subprocess.run([objdump, "-p", dll], check=True, capture_output=True,
                          text=True).stdout
    exports, imports = set(), {}
    section, current = None, None
    for line in text.splitlines():
        if line.startswith("[Ordinal/Name Pointer] Table"):
            section = "exports"
            continue
        match = re.match(r"\s+DLL Name: (\S+)", line)
        if match:
            section, current = "imports", match.group(1).lower()
            imports[current] = set()
            continue
        if not line.strip():
            section = None  # each table ends at a blank line
            continue
        if section == "exports":
            match = re.match(r"\s+\[\s*\d+\]\s+(\S+)", line)
            if match:
                exports.add(match.group(1))
        elif section == "imports":
            # "<tab>vma<tab>  hint  name"
            match = re.match(r"\t[0-9a-f]+\t\s*\d+\s+(\S+)$", line)
            if match:
                imports[current].add(match.group(1))
    return exports, imports


def names(value):
    return set(filter(None, value.split(",")))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("objdump")
    parser.add_argument("dll")
    parser.add_argument("--exports", required=True)
    parser.add_argument("--imports", action="append", default=[])
    parser.add_argument("--system", default="")
    args = parser.parse_args()
    exports, imports = tables(args.objdump, args.dll)
    failures = []
    if exports != names(args.exports):
        failures.append(f"exports {sorted(exports)}, expected {sorted(names(args.exports))}")
    expected_imports = {}
    for item in args.imports:
        dll, _, listed = item.partition("=")
        expected_imports[dll.lower()] = names(listed)
    system = {dll.lower() for dll in names(args.system)}
    for dll, imported in sorted(imports.items()):
        if dll in expected_imports:
            if imported != expected_imports[dll]:
                failures.append(f"imports {sorted(imported)} from {dll}, expected "
                                f"{sorted(expected_imports[dll])}")
        elif dll not in system:
            failures.append(f"imports from {dll}, which is neither the host's nor the system's")
    for dll in sorted(set(expected_imports) - set(imports)):
        failures.append(f"imports nothing from {dll}")
    for failure in failures:
        print(f"{args.dll}: {failure}")
    if failures:
        return 1
    print(f"{args.dll}: exports {sorted(exports)}; imports from {sorted(imports)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
