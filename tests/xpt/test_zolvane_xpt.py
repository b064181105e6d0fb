#!/usr/bin/env python3
"""zolvane-xpt as a user runs it: what it prints and its exit status, on the built typelib
and on damaged copies of it.

Run: python3 tests/xpt/test_zolvane_xpt.py --xpt-tool PATH --typelib PATH
"""

import os
import subprocess
import sys
import tempfile
import unittest


def _arg(name):
    i = sys.argv.index(name)
    value = sys.argv[i + 1]
    del sys.argv[i:i + 2]
    return value


XPT_TOOL = _arg("--xpt-tool")
TYPELIB = _arg("--typelib")


def run(*args):
    return subprocess.run([XPT_TOOL, *args], capture_output=True, text=True)


class ZolvaneXptTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(TYPELIB, "rb") as f:
            cls.good = f.read()
        cls.tmp = tempfile.TemporaryDirectory()

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def variant(self, name, data):
        path = os.path.join(self.tmp.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def patched(self, name, at, value):
        data = bytearray(self.good)
        data[at] = value
        return self.variant(name, bytes(data))

    def test_dump_shows_header_directory_and_signatures(self):
        proc = run("dump", TYPELIB)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        for line in ("header: typelib version 1.2, 2 interfaces, 205 bytes",
                     "#1 {00000000-0000-0000-c000-000000000046} nsISupports  [unresolved]",
                     "#2 {9a8ac988-0d07-4fb9-8732-89d2c4a9749e} IZolvaneTools  resolved",
                     "flags: 0x80 scriptable",
                     "methods: 4 (slots 3 to 6)",
                     "slot 3: string fingerprint(in ACString)",
                     "slot 4: boolean setKey(in ACString)",
                     "slot 6: ACString decrypt(in string)",
                     "param 1: flags 0xa8 in retval dipper, type 0xb8 ACString",
                     "result: flags 0x00, type 0x06 nsresult"):
            self.assertIn(line, proc.stdout)

    def test_check_accepts_the_built_typelib(self):
        proc = run("check", TYPELIB)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertRegex(proc.stdout, r"ok: typelib version 1\.2, 2 interfaces \(1 described here\)")

    def test_refusals(self):
        # (file, command, status, text on stderr)
        version2 = self.patched("v2.xpt", 16, 2)
        cases = [
            (version2, "check", 1, r"version 2\.2: .*would silently read no interface"),
            (version2, "dump", 1, r"would silently read no interface"),
            (self.variant("short.xpt", self.good[:150]), "check", 1,
             r"short\.xpt: truncated: the header gives a file length of 205 bytes, only 150"),
            (self.variant("tiny.xpt", self.good[:20]), "dump", 1, r"truncated: 20 bytes"),
            (self.variant("text.xpt", b"not a typelib at all, just text\n"), "check", 1,
             r"not a typelib"),
            (self.patched("builtin.xpt", 169, 0xA0), "check", 1,
             r"builtinclass \(0x20\) is unknown to a 1\.9 host"),
            (self.patched("jsval.xpt", 0x7e, 0x1A), "check", 1, r"tag 26 \(jsval\)"),
            (os.path.join(self.tmp.name, "missing.xpt"), "check", 2,
             r"missing\.xpt: No such file"),
        ]
        for path, command, status, message in cases:
            with self.subTest(file=os.path.basename(path), command=command):
                proc = run(command, path)
                self.assertEqual(proc.returncode, status, proc.stderr)
                self.assertRegex(proc.stderr, message)
        # The header is still shown for a version a 1.9 host does not read.
        self.assertIn("header: typelib version 2.2, 2 interfaces", run("dump", version2).stdout)

    def test_every_file_is_processed_and_the_worst_status_wins(self):
        short = self.variant("short2.xpt", self.good[:100])
        proc = run("check", short, TYPELIB, os.path.join(self.tmp.name, "none.xpt"))
        self.assertEqual(proc.returncode, 2)
        self.assertIn("ok:", proc.stdout)
        self.assertIn("truncated", proc.stderr)

    def test_usage(self):
        for args in ([], ["dump"], ["list", TYPELIB]):
            with self.subTest(args=args):
                proc = run(*args)
                self.assertEqual(proc.returncode, 64)
                self.assertIn("usage: zolvane-xpt", proc.stderr)


if __name__ == "__main__":
    unittest.main()
